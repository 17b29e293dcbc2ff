// The window geometry of a Parakeet Unified engine: left context, chunk and right context
// in encoder frames of 1280 samples (80 ms). A plain value.
#pragma once

#include <cstdint>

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

  friend bool operator==(const UnifiedConfig&, const UnifiedConfig&) = default;
};

}  // namespace rivulet
