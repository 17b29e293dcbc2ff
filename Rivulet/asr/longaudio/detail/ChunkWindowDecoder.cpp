/*
 * Decodes one window in three steps: pad the samples, run the model from a fresh state, then zip
 * the hypothesis's parallel lists into one FrameToken per token. An empty list means nothing was
 * recognised, while no list at all means the parallel lists disagree, and callers must keep the
 * two apart.
 */
#include "Rivulet/asr/longaudio/detail/ChunkWindowDecoder.hpp"

#include <cmath>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"

namespace rivulet::detail {

std::optional<std::vector<FrameToken>> decodeChunkWindow(
    AsrManager& worker, std::int64_t decoderLayers, std::vector<float> samples, std::int64_t maxModelSamples,
    std::int64_t actualAudioFrames, const TdtWindowOptions& window, std::optional<Language> language,
    const std::stop_token& stop) {
  // Nothing carries over between chunks: every window starts from the blank state.
  TdtDecoderState state = TdtDecoderState::make(decoderLayers);
  state.reset();
  // Taken before the padding, since afterwards the size no longer tells how much is real audio.
  const auto originalLength = static_cast<std::int64_t>(samples.size());
  if (originalLength < maxModelSamples) samples.resize(static_cast<std::size_t>(maxModelSamples), 0.0f);
  const AsrManager::WindowResult decoded = worker.executeMLInferenceWithTimings(
      samples, originalLength, actualAudioFrames, state, window, language, stop);

  const TdtHypothesis& hypothesis = decoded.hypothesis;
  const std::size_t count = hypothesis.ySequence.size();
  // Comes before the length check, so a hypothesis without tokens gives an empty list even if its
  // other lists are not empty.
  if (count == 0 || decoded.encoderSequenceLength == 0) return std::vector<FrameToken>{};
  if (hypothesis.timestamps.size() != count || hypothesis.tokenConfidences.size() != count)
    return std::nullopt;
  // Durations are all or nothing: 5 tokens with 4 durations give five zeros, as there is no
  // telling which one is absent.
  const bool durationsMatch = hypothesis.tokenDurations.size() == count;
  std::vector<FrameToken> tokens;
  tokens.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    tokens.push_back({hypothesis.ySequence[i], hypothesis.timestamps[i], hypothesis.tokenConfidences[i],
                      durationsMatch ? hypothesis.tokenDurations[i] : 0});
  }
  return tokens;
}

// A partly filled frame counts as a whole one: 1281 samples give 2 frames, 1280 give 1 and 0 give
// 0.
std::int64_t framesCovering(std::int64_t samples) {
  return static_cast<std::int64_t>(
      std::ceil(static_cast<double>(samples) / static_cast<double>(ASRConstants::samplesPerEncoderFrame)));
}

}  // namespace rivulet::detail
