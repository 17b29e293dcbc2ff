/*
 * Smooths each channel's squared samples exponentially, carrying the state from one buffer to the
 * next, and reports the loudest channel in decibels.
 */
#include "Quedra/capture/AveragePowerMeter.hpp"

#include <algorithm>
#include <cmath>

namespace quedra {

float AveragePowerMeter::measure(const platform::PcmBuffer& buffer) {
  const auto& format = buffer.format();
  // A new rate or channel count restarts the smoothing from zero power; the first buffer always
  // lands here.
  if (format.sampleRate != sampleRate_ || channels_.size() != static_cast<std::size_t>(format.channelCount)) {
    sampleRate_ = format.sampleRate;
    smoothing_ = 1 - std::exp(-1 / (kTimeConstantSeconds * sampleRate_));
    channels_.assign(static_cast<std::size_t>(format.channelCount), 0.0);
  }
  float loudest = -160;
  for (int channel = 0; channel < format.channelCount; ++channel) {
    double& power = channels_[static_cast<std::size_t>(channel)];
    for (std::size_t frame = 0; frame < buffer.frameLength(); ++frame) {
      const double sample = buffer.sample(frame, channel);
      power += smoothing_ * (sample * sample - power);
    }
    // Zero power has no logarithm. A steady 0.5 settles at power 0.25, about -6 dB.
    if (power > 0) loudest = std::max(loudest, static_cast<float>(10 * std::log10(power)));
  }
  return loudest;
}

}  // namespace quedra
