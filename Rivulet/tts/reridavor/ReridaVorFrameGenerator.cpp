/*
 * Speaks text chunks by a feedback loop: each step yields a latent, which is decoded to samples,
 * handed to `emit` and fed back as the next step's input. `pipeline_.stateModels` picks between
 * two forms of the loop, one passing cache arrays in and out of the step model, the other keeping
 * them inside a ReridaVorStateEngine. Both begin each chunk from the voice alone, while
 * `mimiState_` and `rng_` carry on from chunk to chunk, so chunks must be spoken in order.
 */
#include "Rivulet/tts/reridavor/ReridaVorFrameGenerator.hpp"

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstants.hpp"
#include "Rivulet/tts/reridavor/ReridaVorFlow.hpp"
#include "Rivulet/tts/reridavor/ReridaVorModelInputs.hpp"
#include "Rivulet/tts/reridavor/ReridaVorPrefill.hpp"

namespace rivulet {
namespace {

const AppLogger& reridaVorFrameGeneratorLogger() { return AppLogger::shared("ReridaVorSynthesizer"); }

}  // namespace

// The initializers read `pipeline_`, not the moved-from parameter, and rely on it being declared
// first; prefillModels() also reads it while the object is still being built. On the plain path
// the voice is prefilled here, so a voice that does not fit fails construction. On the stateful
// path the voice is only stored, and such errors appear at the first chunk.
ReridaVorFrameGenerator::ReridaVorFrameGenerator(ReridaVorPipeline pipeline, const ReridaVorVoiceData& voice,
                                                 ReridaVorGenerationOptions options)
    : pipeline_(std::move(pipeline)),
      options_(options),
      voiceState_(pipeline_.stateModels ? ReridaVorKVCacheState{}
                                        : ReridaVorPrefill::prefillVoice(
                                              voice, pipeline_.constants->bosBeforeVoice, prefillModels())),
      mimiState_(ReridaVorMimiDecoder::loadInitialState(pipeline_.languageRoot, pipeline_.mimiKeys)),
      bosEmb_(ReridaVorModelInputs::bosEmbedding(pipeline_.constants->bosEmbedding)),
      rng_(options.seed) {
  if (pipeline_.stateModels) stateVoice_ = voice;
}

// Both conditioning models must be present, whichever one `useCondPrefill` selects. The stateful
// path does not call this, so it can run without them.
ReridaVorPrefill::Models ReridaVorFrameGenerator::prefillModels() const {
  if (!pipeline_.condStep || !pipeline_.condPrefill) {
    throw ReridaVORError::processingFailed("ReridaVOR session misconfigured: IO models missing");
  }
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
  // A stop requested during the last chunk's final step is seen only here, so the result can be
  // false although every frame was emitted. An empty `chunks` gives true unless a stop was
  // requested.
  return !stop.stop_requested();
}

bool ReridaVorFrameGenerator::speakChunk(const ReridaVorTextChunk& chunk, std::int64_t index,
                                         std::int64_t count, std::optional<std::int64_t> utteranceIndex,
                                         const Emit& emit, const std::stop_token& stop) {
  if (pipeline_.stateModels) return speakChunkStateful(chunk, index, count, utteranceIndex, emit, stop);
  const ReridaVorConstantsBundle& constants = *pipeline_.constants;
  const ReridaVorNormalizedText normalized =
      ReridaVorTextChunker::normalizeText(chunk.text, chunk.isMidSentence, options_.language);
  reridaVorFrameGeneratorLogger().info("Stream chunk " + std::to_string(index + 1) + "/" +
                                       std::to_string(count) + ": '" + normalized.text + "'");
  // Text that normalizes to nothing skips the tokenizer and adds no tokens; the loop below still
  // runs.
  const std::vector<int> ids =
      normalized.text.empty() ? std::vector<int>{} : constants.tokenizer.encode(normalized.text);
  // A plain copy of the state would share its arrays with `voiceState_`, and a write into them
  // would leak this chunk's text into later ones.
  ReridaVorKVCacheState state = ReridaVorKVCache::clone(voiceState_);
  ReridaVorPrefill::prefillText(state, ReridaVorModelInputs::embedTokens(ids, constants), prefillModels());

  // The budget is estimated from the raw chunk text, not the normalized text that is spoken.
  const std::int64_t maxFrames = ReridaVorTextChunker::estimateMaxFrames(chunk.text);
  // The split layout takes the BOS embedding as its first input. The combined layout starts from
  // nanSequence() and receives the embedding through "bos_emb" at each step.
  platform::MultiArray sequence = pipeline_.flowlmKeys.vCacheKeys
                                      ? ReridaVorModelInputs::sequenceFromLatent(constants.bosEmbedding)
                                      : ReridaVorModelInputs::nanSequence();
  std::optional<std::int64_t> eosStep;
  // Number of frames kept from the EOS step on, that step included. With a tail of 3 and EOS at
  // step 40, steps 40, 41 and 42 are emitted and step 43 ends the loop, which makes 43 frames.
  const std::int64_t tail = normalized.framesAfterEos + ReridaVorConstants::extraFramesAfterDetection;
  for (std::int64_t step = 0; step < maxFrames; ++step) {
    if (stop.stop_requested()) return false;
    const auto output =
        ReridaVorFlow::runFlowLMStep(sequence, bosEmb_, state, *pipeline_.flowlmStep, pipeline_.flowlmKeys);
    // Only the first crossing counts; later logits above the threshold do not move the end.
    if (output.eosLogit > ReridaVorConstants::eosThreshold && !eosStep) {
      eosStep = step;
      reridaVorFrameGeneratorLogger().info("Stream chunk " + std::to_string(index + 1) + " EOS at step " +
                                           std::to_string(step));
    }
    // Leaves before flowDecode, so the dropped step draws no noise and does not advance the Mimi
    // state. With a tail of 0 the EOS step itself is dropped.
    if (eosStep && step >= *eosStep + tail) break;
    const std::vector<float> latent =
        ReridaVorFlow::flowDecode(output.transformerOut, options_.temperature, *pipeline_.flowDecoder, rng_);
    // Updates `mimiState_` in place, so each kept latent must pass through here exactly once and
    // in order.
    std::vector<float> samples =
        ReridaVorMimiDecoder::decode(latent, mimiState_, *pipeline_.mimiDecoder, pipeline_.mimiKeys);
    emit(ReridaVorAudioFrame{std::move(samples), step, index, count, utteranceIndex});
    sequence = ReridaVorModelInputs::sequenceFromLatent(latent);
  }
  // Also reached when the frame budget runs out before any EOS; that counts as spoken.
  return true;
}

ReridaVorStateEngine& ReridaVorFrameGenerator::stateEngine() {
  if (!engine_) {
    engine_ = std::make_unique<ReridaVorStateEngine>(
        *pipeline_.stateModels, ReridaVorLanguages::transformerLayers(options_.language));
  }
  return *engine_;
}

// Builds the snapshot once, using the engine's own state as scratch space when the voice has no
// stored caches. Callers must therefore reset the engine to the snapshot afterwards. The returned
// reference stays valid because the optional is not reassigned once filled.
const ReridaVorStateEngine::Fp16Snapshot& ReridaVorFrameGenerator::stateVoiceSnapshot(
    ReridaVorStateEngine& engine) {
  if (stateVoiceSnapshot_) return *stateVoiceSnapshot_;
  if (!stateVoice_) throw ReridaVORError::processingFailed("ReridaVOR state session missing voice data");
  const ReridaVorVoiceData& voice = *stateVoice_;
  if (voice.cacheSnapshot) {
    stateVoiceSnapshot_ = ReridaVorStateEngine::fp16Snapshot(*voice.cacheSnapshot, engine.layers());
  } else {
    // Clears rows that an earlier attempt may have left if it threw during prefill, since the
    // snapshot is then still unset and the work starts over.
    engine.resetToZero();
    const std::int64_t prompt = voice.promptLength;
    if (prompt >= 1) {
      // The same checks as the plain path: a BOS row of the wrong width would shift every
      // prompt frame out of place.
      const auto& bos = pipeline_.constants->bosBeforeVoice;
      if (!bos) {
        throw ReridaVORError::processingFailed(
            "ReridaVOR cloned-voice prefill requires bos_before_voice constant. Re-download the language "
            "pack.");
      }
      constexpr std::int64_t kWidth = ReridaVorConstants::transformerDim;
      if (bos->size() != static_cast<std::size_t>(kWidth)) {
        throw ReridaVORError::processingFailed("bos_before_voice has " + std::to_string(bos->size()) +
                                               " floats, expected 1024");
      }
      // Only a short prompt is refused; floats past `prompt * kWidth` are ignored. A prompt of 125
      // frames needs 125 * 1024 = 128000 floats.
      if (voice.audioPrompt.size() < static_cast<std::size_t>(prompt * kWidth)) {
        throw ReridaVORError::processingFailed("voice prompt holds " +
                                               std::to_string(voice.audioPrompt.size()) +
                                               " floats, expected " + std::to_string(prompt * kWidth));
      }
      // The BOS row goes in front, hence `prompt + 1` rows: 125 frames become 126 rows, or 129024
      // floats.
      std::vector<float> flat(*bos);
      flat.insert(flat.end(), voice.audioPrompt.begin(), voice.audioPrompt.begin() + prompt * kWidth);
      engine.prefill(flat, prompt + 1);
    }
    stateVoiceSnapshot_ = engine.captureSnapshot();
  }
  reridaVorFrameGeneratorLogger().info(
      "Session state voice snapshot ready at position " +
      std::to_string(static_cast<std::int64_t>(stateVoiceSnapshot_->position)));
  return *stateVoiceSnapshot_;
}

bool ReridaVorFrameGenerator::speakChunkStateful(const ReridaVorTextChunk& chunk, std::int64_t index,
                                                 std::int64_t count,
                                                 std::optional<std::int64_t> utteranceIndex, const Emit& emit,
                                                 const std::stop_token& stop) {
  ReridaVorStateEngine& engine = stateEngine();
  // Has to come before the reset and text prefill below, because building the snapshot at the
  // first chunk overwrites the engine's state.
  const ReridaVorStateEngine::Fp16Snapshot& snapshot = stateVoiceSnapshot(engine);
  const ReridaVorConstantsBundle& constants = *pipeline_.constants;
  const ReridaVorNormalizedText normalized =
      ReridaVorTextChunker::normalizeText(chunk.text, chunk.isMidSentence, options_.language);
  reridaVorFrameGeneratorLogger().info("Session chunk " + std::to_string(index) + " (state): '" +
                                       normalized.text + "'");
  const std::vector<int> ids =
      normalized.text.empty() ? std::vector<int>{} : constants.tokenizer.encode(normalized.text);
  // Rows are laid end to end, and the engine is told `ids.size()` rows, so the buffer must hold
  // one row per token in token order.
  std::vector<float> flat;
  for (const auto& row : ReridaVorModelInputs::embedTokens(ids, constants)) {
    flat.insert(flat.end(), row.begin(), row.end());
  }
  // Every chunk starts from the voice alone, whatever an earlier or stopped chunk left.
  engine.reset(snapshot);
  engine.prefill(flat, static_cast<std::int64_t>(ids.size()));
  reridaVorFrameGeneratorLogger().info("State KV prefilled to position " +
                                       std::to_string(static_cast<std::int64_t>(engine.position())));

  const std::int64_t maxFrames = ReridaVorTextChunker::estimateMaxFrames(chunk.text);
  const std::int64_t tail = normalized.framesAfterEos + ReridaVorConstants::extraFramesAfterDetection;
  // The BOS embedding is the first input here, as on the split layout; the copy leaves the shared
  // constants untouched.
  std::vector<float> sequence = constants.bosEmbedding;
  std::optional<std::int64_t> eosStep;
  for (std::int64_t step = 0; step < maxFrames; ++step) {
    if (stop.stop_requested()) return false;
    // The noise goes in with the step, before the end is known; a frame that is dropped
    // gives its draw back, so the noise runs as on the step-model path.
    const SeededRNG beforeNoise = rng_;
    const std::vector<float> noise =
        rng_.gaussianNoise(options_.temperature, static_cast<std::size_t>(ReridaVorConstants::latentDim));
    // One call returns both logit and latent, so the latent of the step that ends the loop is
    // computed and thrown away.
    ReridaVorStateEngine::Frame frame = engine.generateFrame(sequence, noise);
    if (frame.eosLogit > ReridaVorConstants::eosThreshold && !eosStep) {
      eosStep = step;
      reridaVorFrameGeneratorLogger().info("Session chunk " + std::to_string(index) +
                                           " (state) EOS at step " + std::to_string(step));
    }
    if (eosStep && step >= *eosStep + tail) {
      // With a tail of 3 and EOS at step 40, step 43 has drawn 32 values for nothing. Restoring
      // the generator makes the next chunk begin with those same 32.
      rng_ = beforeNoise;
      break;
    }
    std::vector<float> samples =
        ReridaVorMimiDecoder::decode(frame.latent, mimiState_, *pipeline_.mimiDecoder, pipeline_.mimiKeys);
    emit(ReridaVorAudioFrame{std::move(samples), step, index, count, utteranceIndex});
    // The latent may be moved only now, after the Mimi decoder has read it.
    sequence = std::move(frame.latent);
  }
  return true;
}

}  // namespace rivulet
