// The sliding-window recognizer's settings in the tests, on frames of 1280 samples (the
// recognizer's): a centre of 20 frames with 40 before it and 10 after; text may be confirmed
// after 3 s.
#pragma once

#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrConfig.hpp"

namespace rivulet::testing {

inline SlidingWindowAsrConfig slidingWindowTestConfig() {
  SlidingWindowAsrConfig config;
  config.chunkSeconds = 1.6;
  config.hypothesisChunkSeconds = 1.6;
  config.leftContextSeconds = 3.2;
  config.rightContextSeconds = 0.8;
  config.minContextForConfirmation = 3.0;
  config.confirmationThreshold = 0.85;
  return config;
}

}  // namespace rivulet::testing
