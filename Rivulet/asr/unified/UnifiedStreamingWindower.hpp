// Plans the encoder windows of the streaming Parakeet Unified recognizer: each window ends
// one chunk after the previous one (the first also needs its look-ahead) and reaches back
// at most one encoder window, starting on a frame boundary. The final window ends at the
// last sample and holds back no look-ahead. A plain value that only moves forward.
#pragma once

#include <cstdint>
#include <optional>

#include "Rivulet/asr/streaming/UnifiedConfig.hpp"

namespace rivulet {

struct UnifiedStreamingWindower {
  struct WindowPlan {
    std::int64_t startSample = 0;
    std::int64_t endSample = 0;  // exclusive
    std::int64_t startFrame = 0;
    std::int64_t rightContextFrames = 0;  // frames at the end held back as look-ahead

    friend bool operator==(const WindowPlan&, const WindowPlan&) = default;
  };

  explicit UnifiedStreamingWindower(UnifiedConfig windowConfig) : config(windowConfig) {}

  // The next window given `totalSamples` received so far, or nothing while a chunk is
  // incomplete (and ever after the final window).
  std::optional<WindowPlan> nextWindow(std::int64_t totalSamples, bool isFinal);

  UnifiedConfig config;
  std::int64_t consumedSamples = 0;  // where the last planned window ended
  std::int64_t decodedFrames = 0;    // kept by the recognizer
  bool finalFlushEmitted = false;
};

}  // namespace rivulet
