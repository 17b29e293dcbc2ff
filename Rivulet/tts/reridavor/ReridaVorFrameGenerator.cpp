#include "Rivulet/tts/reridavor/ReridaVorFrameGenerator.hpp"

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstants.hpp"
#include "Rivulet/tts/reridavor/ReridaVorFlow.hpp"
#include "Rivulet/tts/reridavor/ReridaVorModelInputs.hpp"
#include "Rivulet/tts/reridavor/ReridaVorPrefill.hpp"

namespace rivulet {
namespace {

const AppLogger& logger() {
  static const AppLogger instance("ReridaVorSynthesizer");
  return instance;
}

}  // namespace

ReridaVorFrameGenerator::ReridaVorFrameGenerator(ReridaVorPipeline pipeline, ReridaVorVoiceData voice,
                                                 std::vector<ReridaVorTextChunk> chunks,
                                                 ReridaVorGenerationOptions options)
    : pipeline_(std::move(pipeline)),
      voice_(std::move(voice)),
      chunks_(std::move(chunks)),
      options_(options),
      mimiState_(ReridaVorMimiDecoder::loadInitialState(pipeline_.languageRoot, pipeline_.mimiKeys)),
      bosEmb_(ReridaVorModelInputs::bosEmbedding(pipeline_.constants->bosEmbedding)),
      rng_(options.seed) {}

bool ReridaVorFrameGenerator::run(const std::function<void(ReridaVorAudioFrame)>& emit, std::stop_token stop) {
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    if (!speakChunk(i, emit, stop) || stop.stop_requested()) return false;
  }
  return true;
}

bool ReridaVorFrameGenerator::speakChunk(std::size_t index, const std::function<void(ReridaVorAudioFrame)>& emit,
                                         const std::stop_token& stop) {
  const ReridaVorTextChunk& chunk = chunks_[index];
  const ReridaVorConstantsBundle& constants = *pipeline_.constants;
  const ReridaVorNormalizedText normalized =
      ReridaVorTextChunker::normalizeText(chunk.text, chunk.isMidSentence, options_.language);
  logger().info("Stream chunk " + std::to_string(index + 1) + "/" + std::to_string(chunks_.size()) + ": '" +
                normalized.text + "'");
  const std::vector<int> ids = normalized.text.empty() ? std::vector<int>{} : constants.tokenizer.encode(normalized.text);
  const auto embeddings = ReridaVorModelInputs::embedTokens(ids, constants);
  const ReridaVorPrefill::Models models{*pipeline_.condStep, pipeline_.condKeys, *pipeline_.condPrefill,
                                        pipeline_.condPrefillKeys, pipeline_.useCondPrefill};
  ReridaVorKVCacheState state = ReridaVorPrefill::prefill(voice_, embeddings, constants.bosBeforeVoice, models);

  const std::int64_t maxFrames = ReridaVorTextChunker::estimateMaxFrames(chunk.text);
  platform::MultiArray sequence = pipeline_.flowlmKeys.vCacheKeys
                                      ? ReridaVorModelInputs::sequenceFromLatent(constants.bosEmbedding)
                                      : ReridaVorModelInputs::nanSequence();
  std::optional<std::int64_t> eosStep;
  const std::int64_t tail = normalized.framesAfterEos + ReridaVorConstants::extraFramesAfterDetection;
  for (std::int64_t step = 0; step < maxFrames; ++step) {
    if (stop.stop_requested()) return false;
    const auto output =
        ReridaVorFlow::runFlowLMStep(sequence, bosEmb_, state, *pipeline_.flowlmStep, pipeline_.flowlmKeys);
    if (output.eosLogit > ReridaVorConstants::eosThreshold && !eosStep) {
      eosStep = step;
      logger().info("Stream chunk " + std::to_string(index + 1) + " EOS at step " + std::to_string(step));
    }
    if (eosStep && step >= *eosStep + tail) break;
    const std::vector<float> latent =
        ReridaVorFlow::flowDecode(output.transformerOut, options_.temperature, *pipeline_.flowDecoder, rng_);
    std::vector<float> samples =
        ReridaVorMimiDecoder::decode(latent, mimiState_, *pipeline_.mimiDecoder, pipeline_.mimiKeys);
    emit(ReridaVorAudioFrame{std::move(samples), step, static_cast<std::int64_t>(index),
                             static_cast<std::int64_t>(chunks_.size()), std::nullopt});
    sequence = ReridaVorModelInputs::sequenceFromLatent(latent);
  }
  return true;
}

}  // namespace rivulet
