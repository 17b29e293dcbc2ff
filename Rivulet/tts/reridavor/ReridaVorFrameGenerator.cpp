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

ReridaVorFrameGenerator::ReridaVorFrameGenerator(ReridaVorPipeline pipeline, const ReridaVorVoiceData& voice,
                                                 ReridaVorGenerationOptions options)
    : pipeline_(std::move(pipeline)),
      options_(options),
      voiceState_(
          ReridaVorPrefill::prefillVoice(voice, pipeline_.constants->bosBeforeVoice, prefillModels())),
      mimiState_(ReridaVorMimiDecoder::loadInitialState(pipeline_.languageRoot, pipeline_.mimiKeys)),
      bosEmb_(ReridaVorModelInputs::bosEmbedding(pipeline_.constants->bosEmbedding)),
      rng_(options.seed) {}

ReridaVorPrefill::Models ReridaVorFrameGenerator::prefillModels() const {
  return {*pipeline_.condStep, pipeline_.condKeys, *pipeline_.condPrefill, pipeline_.condPrefillKeys,
          pipeline_.useCondPrefill};
}

bool ReridaVorFrameGenerator::speak(const std::vector<ReridaVorTextChunk>& chunks,
                                    std::optional<std::int64_t> utteranceIndex, const Emit& emit,
                                    const std::stop_token& stop) {
  const auto count = static_cast<std::int64_t>(chunks.size());
  for (std::int64_t i = 0; i < count; ++i) {
    if (stop.stop_requested()) return false;
    if (!speakChunk(chunks[static_cast<std::size_t>(i)], i, count, utteranceIndex, emit, stop)) return false;
  }
  return !stop.stop_requested();
}

bool ReridaVorFrameGenerator::speakChunk(const ReridaVorTextChunk& chunk, std::int64_t index,
                                         std::int64_t count, std::optional<std::int64_t> utteranceIndex,
                                         const Emit& emit, const std::stop_token& stop) {
  const ReridaVorConstantsBundle& constants = *pipeline_.constants;
  const ReridaVorNormalizedText normalized =
      ReridaVorTextChunker::normalizeText(chunk.text, chunk.isMidSentence, options_.language);
  logger().info("Stream chunk " + std::to_string(index + 1) + "/" + std::to_string(count) + ": '" +
                normalized.text + "'");
  const std::vector<int> ids =
      normalized.text.empty() ? std::vector<int>{} : constants.tokenizer.encode(normalized.text);
  ReridaVorKVCacheState state = ReridaVorKVCache::clone(voiceState_);
  ReridaVorPrefill::prefillText(state, ReridaVorModelInputs::embedTokens(ids, constants), prefillModels());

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
    emit(ReridaVorAudioFrame{std::move(samples), step, index, count, utteranceIndex});
    sequence = ReridaVorModelInputs::sequenceFromLatent(latent);
  }
  return true;
}

}  // namespace rivulet
