/*
 * Walks each seek clip from its start, proposes a chunk of the maximum length, and moves the cut
 * back to a silence found by the detector. The next chunk starts exactly at that cut, so chunks of
 * a clip neither overlap nor leave gaps.
 */
#include "Susurra/vad/VADAudioChunker.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Susurra/core/WhisperError.hpp"
#include "Tallow/core/Logging.hpp"

namespace susurra {

// vad_ ends up non-null either way, so the split can use it without a check.
VADAudioChunker::VADAudioChunker(std::int64_t windowPadding, std::shared_ptr<const VoiceActivityDetector> vad)
    : windowPadding_(windowPadding), vad_(vad ? std::move(vad) : std::make_shared<EnergyVAD>()) {}

std::int64_t VADAudioChunker::splitOnMiddleOfLongestSilence(std::span<const float> audio,
                                                            std::int64_t startIndex,
                                                            std::int64_t endIndex) const {
  // Searching only the second half keeps the cut from making a chunk shorter than about half the
  // proposed length.
  std::int64_t mid = startIndex + (endIndex - startIndex) / 2;
  auto verdicts = vad_->voiceActivity(audio.subspan(mid, endIndex - mid));
  auto silence = VoiceActivityDetector::findLongestSilence(verdicts);
  // With no silent frame, the proposed end stands and the cut may fall within speech.
  if (!silence) return endIndex;
  // Frames are scaled to samples and counted from mid: for [0, 480000) with frames of 1600, a
  // silence of frames [10, 20) cuts at 240000 + 15 * 1600 = 264000.
  return mid + (silence->first + (silence->second - silence->first) / 2) * vad_->frameLengthSamples;
}

std::vector<AudioChunk> VADAudioChunker::chunkAll(std::span<const float> audio, std::int64_t maxChunkLength,
                                                  const std::optional<DecodingOptions>& options) const {
  const auto length = static_cast<std::int64_t>(audio.size());
  // Audio that fits is returned whole at offset 0, before the options' seek clips are considered.
  if (length <= maxChunkLength) return {AudioChunk{0, std::vector<float>(audio.begin(), audio.end())}};
  std::vector<AudioChunk> chunks;
  for (auto [clipStart, clipEnd] : options.value_or(DecodingOptions{}).prepareSeekClips(length)) {
    std::int64_t chunkStart = clipStart;
    // Unlike a loop that stops within the padding of the clip's end, the remainder always
    // becomes a chunk: no audio is dropped at the end.
    while (chunkStart < clipEnd) {
      if (chunkStart >= length)
        throw WhisperError::audioProcessingFailed("startIndex is outside the buffer size");
      std::int64_t proposedEnd = chunkStart + maxChunkLength;
      std::int64_t chunkEnd = proposedEnd < clipEnd ? splitOnMiddleOfLongestSilence(
                                                          audio, chunkStart, std::min(proposedEnd, length))
                                                    : clipEnd;
      // Ends the clip when the cut makes no progress, as with a maxChunkLength of 0; otherwise the
      // loop would not end.
      if (chunkEnd <= chunkStart) break;
      char line[96];
      std::snprintf(line, sizeof line, "Found chunk from %.2f to %.2f", chunkStart / 16000.0,
                    chunkEnd / 16000.0);
      tallow::Logging::debug(std::string(line));
      chunks.push_back(
          AudioChunk{chunkStart, std::vector<float>(audio.begin() + chunkStart, audio.begin() + chunkEnd)});
      chunkStart = chunkEnd;
    }
  }
  return chunks;
}

}  // namespace susurra
