// How the Silero voice-activity detector decides and where its model runs. Plain value.
#pragma once

#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

struct VadConfig {
  // A chunk at or above this probability is voice; also the streaming detector's and the
  // segmenter's speech threshold when no negative threshold is configured.
  float defaultThreshold = 0.85f;
  // Carried for callers; no operation reads it.
  bool debugMode = false;
  platform::ComputeUnits computeUnits = platform::ComputeUnits::cpuAndNeuralEngine;

  static VadConfig defaults() { return {}; }
};

}  // namespace rivulet
