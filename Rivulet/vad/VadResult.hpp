// One chunk's answer from the Silero detector. Plain value.
#pragma once

#include "Rivulet/vad/VadState.hpp"

namespace rivulet {

struct VadResult {
  float probability = 0.0f;
  // probability >= the configuration's defaultThreshold.
  bool isVoiceActive = false;
  // Seconds spent on this chunk.
  double processingTime = 0.0;
  // The state to pass with the next chunk of the same stream.
  VadState outputState;
};

}  // namespace rivulet
