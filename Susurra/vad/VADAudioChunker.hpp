// Cuts audio longer than one window into chunks at the middle of silences. Immutable after
// construction; thread-safe as long as its detector is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Susurra/decoding/AudioChunk.hpp"
#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/vad/EnergyVAD.hpp"

namespace susurra {

class VADAudioChunker {
 public:
  // A null detector becomes the default EnergyVAD.
  explicit VADAudioChunker(std::int64_t windowPadding = 16000,
                           std::shared_ptr<const VoiceActivityDetector> vad = {});

  // The chunks, each at most `maxChunkLength` samples, cut in silences of the options' seek
  // clips. The tail after the last cut becomes a chunk too, so no audio is lost. Throws
  // WhisperError(audioProcessingFailed) when a clip starts outside the samples.
  std::vector<AudioChunk> chunkAll(std::span<const float> audio, std::int64_t maxChunkLength,
                                   const std::optional<DecodingOptions>& options = std::nullopt) const;

  // The cut of [startIndex, endIndex): the middle of the longest silence of its second half.
  std::int64_t splitOnMiddleOfLongestSilence(std::span<const float> audio, std::int64_t startIndex,
                                             std::int64_t endIndex) const;

 private:
  // Accepted and kept, but chunkAll no longer stops within it at a clip's end.
  [[maybe_unused]] std::int64_t windowPadding_;
  std::shared_ptr<const VoiceActivityDetector> vad_;
};

}  // namespace susurra
