// The windows of the offline Parakeet Unified recognizer: whole encoder frames of just
// under 15 s that overlap by 2 s (at most half a window). A plain value.
#pragma once

#include <cstdint>
#include <vector>

#include "Rivulet/asr/streaming/UnifiedConfig.hpp"

namespace rivulet {

struct UnifiedBatchLayout {
  UnifiedConfig config;

  std::int64_t windowSamples() const;   // 239360 at 16 kHz and 1280-sample frames
  std::int64_t overlapSamples() const;  // 32000
  std::int64_t strideSamples() const { return windowSamples() - overlapSamples(); }
  // The first sample of every window; a window starts only where it holds audio that its
  // predecessor did not cover. None for no audio.
  std::vector<std::int64_t> chunkStarts(std::int64_t totalSamples) const;
};

}  // namespace rivulet
