/*
 * Builds a frame generator from a model store and a voice, and puts it to use in one of three
 * ways. synthesize speaks the whole text, collects the frames, then post-processes and encodes
 * them; synthesizeStreaming hands the generation to a stream as a callable; makeSession wraps a
 * generator without any text yet. For a request, the generator has to exist before the text is
 * chunked, because chunk borrows the tokenizer from its constants. No synthesis state is kept here
 * between calls.
 */
#include "Rivulet/tts/reridavor/ReridaVorSynthesizer.hpp"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/core/DecimalText.hpp"
#include "Rivulet/tts/common/AudioPostProcessor.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstants.hpp"
#include "Rivulet/tts/reridavor/ReridaVorTextChunker.hpp"

namespace rivulet::ReridaVorSynthesizer {
namespace {

const AppLogger& reridaVorSynthesizerLogger() { return AppLogger::shared("ReridaVorSynthesizer"); }

// What one synthesis takes from the store: the stateful model's functions, or the step
// models with their output names and the batched prefill when the store has it.
ReridaVorPipeline pipelineOf(const ReridaVorModelStore& store) {
  ReridaVorPipeline pipeline;
  pipeline.constants = store.constants();
  pipeline.mimiDecoder = store.mimiDecoder();
  pipeline.mimiKeys = store.mimiDecoderKeys();
  pipeline.languageRoot = store.repoDir();
  // With this placement the stateful functions replace the step models, whose fields are left at
  // their defaults.
  if (store.placement() == ReridaVorModelPlacement::aneState) {
    pipeline.stateModels = store.stateModels();
    return pipeline;
  }
  pipeline.condStep = store.condStep();
  pipeline.condKeys = store.condStepLayerKeys();
  pipeline.flowlmStep = store.flowlmStep();
  pipeline.flowlmKeys = store.flowLMStepLayerKeys();
  pipeline.flowDecoder = store.flowDecoder();
  pipeline.useCondPrefill = store.hasCondPrefill();
  // Without a batched prefill model the slot is filled with the condStep model, so condPrefill is
  // assigned either way and useCondPrefill tells the two cases apart.
  pipeline.condPrefill = pipeline.useCondPrefill ? store.condPrefill() : pipeline.condStep;
  pipeline.condPrefillKeys = store.condPrefillStepLayerKeys();
  return pipeline;
}

}  // namespace

std::uint64_t randomSeed() {
  std::uint64_t seed = 0;
  auto* bytes = reinterpret_cast<char*>(&seed);
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues where it stopped: after 5 bytes it asks for 3 more at offset 5. EINTR is retried and
  // other errors throw, so a partly filled seed is never returned.
  while (filled < sizeof seed) {
    const ssize_t got = getrandom(bytes + filled, sizeof seed - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
  return seed;
}

ReridaVorFrameGenerator makeGenerator(const ReridaVorModelStore& store, const ReridaVorVoiceData& voice,
                                      const ReridaVorSynthesisRequest& request) {
  const ReridaVorGenerationOptions options{request.temperature, request.seed.value_or(randomSeed()),
                                           request.language};
  return {pipelineOf(store), voice, options};
}

std::vector<ReridaVorTextChunk> chunk(const ReridaVorFrameGenerator& generator,
                                      const ReridaVorSynthesisRequest& request) {
  return ReridaVorTextChunker::chunkTextWithMetadata(request.text, generator.constants().tokenizer,
                                                     request.maxTokensPerChunk, request.language);
}

ReridaVorSynthesisResult synthesize(const ReridaVorModelStore& store, const ReridaVorVoiceData& voice,
                                    const ReridaVorSynthesisRequest& request, bool deEss,
                                    std::stop_token stop) {
  reridaVorSynthesizerLogger().info("ReridaVOR synthesizing with custom voice: '" + request.text + "'");
  const auto start = std::chrono::steady_clock::now();
  ReridaVorFrameGenerator generator = makeGenerator(store, voice, request);
  ReridaVorSynthesisResult result;
  // The callback appends to the local result by reference, so frames are joined in the order speak
  // delivers them. A false return means the text was not finished, and the partial samples are
  // then dropped with the exception.
  const bool finished = generator.speak(
      chunk(generator, request), std::nullopt,
      [&result](ReridaVorAudioFrame frame) {
        result.samples.insert(result.samples.end(), frame.samples.begin(), frame.samples.end());
        ++result.frameCount;
      },
      stop);
  if (!finished) throw CancellationError();
  // Taken before post-processing, so the logged time covers building the generator, chunking and
  // speaking.
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  reridaVorSynthesizerLogger().info("Generated " + std::to_string(result.frameCount) + " frames in " +
                                    fixedDecimals(elapsed, 2) + "s");
  const auto rate = static_cast<float>(ReridaVorConstants::audioSampleRate);
  // Works on result.samples ahead of the encoding, so the returned samples and the WAV data both
  // carry the de-essing.
  if (deEss) AudioPostProcessor::applyTtsPostProcessing(result.samples, rate, -3.0F, false);
  result.audio = AudioWAV::data(result.samples, static_cast<double>(rate), true);
  reridaVorSynthesizerLogger().info(
      "Audio duration: " +
      fixedDecimals(static_cast<double>(result.samples.size()) / static_cast<double>(rate), 2) + "s");
  return result;
}

std::unique_ptr<ReridaVorFrameStream> synthesizeStreaming(const ReridaVorModelStore& store,
                                                          const ReridaVorVoiceData& voice,
                                                          const ReridaVorSynthesisRequest& request) {
  reridaVorSynthesizerLogger().info("ReridaVOR streaming synthesis with custom voice: '" + request.text +
                                    "'");
  // The callable outlives this function, so it shares ownership of the generator instead of
  // referring to a local. Generator and chunks are both made before the stream exists, so their
  // errors reach the caller directly and not through the stream.
  auto generator = std::make_shared<ReridaVorFrameGenerator>(makeGenerator(store, voice, request));
  auto chunks = chunk(*generator, request);
  return std::make_unique<ReridaVorFrameStream>(
      [generator, chunks = std::move(chunks)](const ReridaVorFrameGenerator::Emit& yield,
                                              const std::stop_token& stop) {
        return generator->speak(chunks, std::nullopt, yield, stop);
      });
}

std::unique_ptr<ReridaVorSession> makeSession(const ReridaVorModelStore& store,
                                              const ReridaVorVoiceData& voice, float temperature,
                                              std::optional<std::uint64_t> seed, ReridaVorLanguage language) {
  // There is no request here, so the session's chunk limit comes from ReridaVorConstants and not
  // from a maxTokensPerChunk field.
  const ReridaVorGenerationOptions options{temperature, seed.value_or(randomSeed()), language};
  return std::make_unique<ReridaVorSession>(ReridaVorFrameGenerator(pipelineOf(store), voice, options),
                                            ReridaVorConstants::maxTokensPerChunk);
}

}  // namespace rivulet::ReridaVorSynthesizer
