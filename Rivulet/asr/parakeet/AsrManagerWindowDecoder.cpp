/*
 * Turns windows of samples into FrameTokens and a list of FrameTokens back into a transcript, both
 * through an AsrManager. Calls go through recognizer_, whether it points to the caller's object or
 * to the clone held in owned_. Facts and settings are read from the recognizer on each call, so
 * nothing here can go stale. Decoder state lives only inside one decodeWindow call, which lets a
 * worker clone take over any window.
 */
#include "Rivulet/asr/parakeet/AsrManagerWindowDecoder.hpp"

#include "Rivulet/asr/parakeet/AsrModelVersion.hpp"
#include "Rivulet/asr/parakeet/AsrTranscriptAssembler.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderState.hpp"

namespace rivulet {

AsrManagerWindowDecoder::AsrManagerWindowDecoder(AsrManager& recognizer) : recognizer_(&recognizer) {}

// Relies on owned_ being declared before recognizer_: members are initialised in that order, so
// get() sees the pointer already moved in.
AsrManagerWindowDecoder::AsrManagerWindowDecoder(std::unique_ptr<AsrManager> recognizer)
    : owned_(std::move(recognizer)), recognizer_(owned_.get()) {}

WindowDecoderFacts AsrManagerWindowDecoder::facts() const {
  const std::optional<AsrModelVersion> version = recognizer_->modelVersion();
  WindowDecoderFacts facts;
  facts.melChunkContext = recognizer_->melChunkContext();
  // An empty version compares unequal to every enumerator, so without models this and the next
  // fact are false.
  facts.pauseAlignedChunks = version == AsrModelVersion::v3;
  facts.stopsAtSpeechEnd = version == AsrModelVersion::v3 || version == AsrModelVersion::tdtJa;
  facts.sampleRate = recognizer_->config().sampleRate;
  return facts;
}

LongAudioSettings AsrManagerWindowDecoder::longAudioSettings() const {
  const ASRConfig& config = recognizer_->config();
  LongAudioSettings settings;
  settings.chunkConcurrency = recognizer_->effectiveChunkConcurrency();
  settings.threadsPerCall = recognizer_->threadsPerCall();
  settings.loneWindowThreads = recognizer_->loneWindowThreads();
  settings.dualDecodeArbitration = config.dualDecodeArbitration;
  settings.seamGapRepair = config.seamGapRepair;
  settings.seamGapRepairMinGapSeconds = config.seamGapRepairMinGapSeconds;
  return settings;
}

std::unique_ptr<WindowDecoder> AsrManagerWindowDecoder::makeWorkerClone() const {
  std::unique_ptr<AsrManager> clone = recognizer_->makeWorkerClone();
  // Null is passed on, because the owning constructor must not receive it.
  if (!clone) return nullptr;
  return std::make_unique<AsrManagerWindowDecoder>(std::move(clone));
}

// An empty vector means the window held no tokens; nullopt means the hypothesis was inconsistent
// and can't be used.
std::optional<std::vector<FrameToken>> AsrManagerWindowDecoder::decodeWindow(
    std::vector<float> samples, std::int64_t actualAudioFrames, const TdtWindowOptions& window,
    const WindowDecodingContext& context) {
  // Nothing carries over between windows: every window starts from the blank state.
  TdtDecoderState state = TdtDecoderState::make(recognizer_->decoderLayerCount());
  state.reset();
  // Taken before the padding, so the recognizer still learns where the real audio ends. A window
  // already at or above the model's size is left as it is.
  const auto originalLength = static_cast<std::int64_t>(samples.size());
  if (originalLength < context.maxModelSamples)
    samples.resize(static_cast<std::size_t>(context.maxModelSamples), 0.0f);
  const AsrManager::WindowResult decoded = recognizer_->executeMLInferenceWithTimings(
      samples, originalLength, actualAudioFrames, state, window, context.language, context.stop);

  const TdtHypothesis& hypothesis = decoded.hypothesis;
  const std::size_t count = hypothesis.ySequence.size();
  if (count == 0 || decoded.encoderSequenceLength == 0) return std::vector<FrameToken>{};
  // Two tokens with one timestamp give nullopt, since pairing them by index would read past the
  // shorter list.
  if (hypothesis.timestamps.size() != count || hypothesis.tokenConfidences.size() != count)
    return std::nullopt;
  // Durations are optional by comparison: if their number differs, every token gets 0 and the
  // window still counts.
  const bool durationsMatch = hypothesis.tokenDurations.size() == count;
  std::vector<FrameToken> tokens;
  tokens.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    tokens.push_back({hypothesis.ySequence[i], hypothesis.timestamps[i], hypothesis.tokenConfidences[i],
                      durationsMatch ? hypothesis.tokenDurations[i] : 0});
  }
  return tokens;
}

std::shared_ptr<const Vocabulary> AsrManagerWindowDecoder::vocabulary() const {
  return recognizer_->vocabulary();
}

// Splits the tokens into parallel lists in which index i describes the same token throughout, as
// the assembler takes them.
ASRResult AsrManagerWindowDecoder::transcriptOf(const std::vector<FrameToken>& tokens) const {
  std::vector<std::int64_t> ids, timestamps, durations;
  std::vector<float> confidences;
  for (const FrameToken& token : tokens) {
    ids.push_back(token.token);
    timestamps.push_back(token.timestamp);
    confidences.push_back(token.confidence);
    durations.push_back(token.duration);
  }
  return AsrTranscriptAssembler(recognizer_->vocabulary())
      .transcriptOf(ids, timestamps, confidences, durations);
}

}  // namespace rivulet
