// The window geometry of a Parakeet Unified engine: left context, chunk and right context
// in encoder frames of 1280 samples (80 ms). A plain value.
#pragma once

#include <cstdint>
#include <string>

namespace rivulet {

struct UnifiedConfig {
  std::int64_t leftFrames = 70;
  std::int64_t chunkFrames = 13;
  std::int64_t rightFrames = 13;
  std::int64_t sampleRate = 16000;
  std::int64_t frameSamples = 1280;
  std::int64_t melFeatures = 128;
  std::int64_t decoderLayers = 2;
  std::int64_t decoderHidden = 640;
  std::int64_t blankIdx = 1024;
  std::int64_t maxSymbolsPerFrame = 10;

  // "70_13_13": names the streaming encoder built for this geometry.
  std::string contextSuffix() const {
    return std::to_string(leftFrames) + "_" + std::to_string(chunkFrames) + "_" + std::to_string(rightFrames);
  }
  std::int64_t windowSamples() const { return (leftFrames + chunkFrames + rightFrames) * frameSamples; }
  std::int64_t chunkSamples() const { return chunkFrames * frameSamples; }
  std::int64_t rightSamples() const { return rightFrames * frameSamples; }
  // Chunk plus look-ahead, truncated to whole milliseconds.
  std::int64_t latencyMs() const { return (chunkFrames + rightFrames) * frameSamples * 1000 / sampleRate; }

  friend bool operator==(const UnifiedConfig&, const UnifiedConfig&) = default;
};

}  // namespace rivulet
