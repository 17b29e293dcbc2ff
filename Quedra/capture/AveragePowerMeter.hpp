// The average power level of a recording's input as a level meter shows it: each
// channel's mean signal power, smoothed over the last tens of milliseconds so that the
// reading does not depend on how the audio happens to be cut into buffers; the loudest
// channel counts. Thread-compatible: feed it from one thread (the capture queue).
#pragma once

#include <vector>

#include "platform/audio/PcmBuffer.hpp"

namespace quedra {

class AveragePowerMeter {
 public:
  // How quickly the reading follows the input.
  static constexpr double kTimeConstantSeconds = 0.05;

  // Takes in every frame of `buffer` (any format) and returns the new reading: the
  // loudest channel's smoothed power in decibels, -160 for silence, never below -160.
  float measure(const platform::PcmBuffer& buffer);

 private:
  double sampleRate_ = 0;
  double smoothing_ = 0;          // weight of each new squared sample
  std::vector<double> channels_;  // smoothed power per channel
};

}  // namespace quedra
