/*
 * Folds a buffer's channels to one by summing and scaling. The constructor settles the channel
 * list and whether a gain applies. For a summing mix, observe has to see each buffer of the signal
 * before the first mix, since the gain comes from the peaks it gathers and is 0 while they are
 * still 0.
 */
#include "Susurra/audio/ChannelMix.hpp"

#include <algorithm>
#include <cmath>

#include "Tallow/core/Logging.hpp"

namespace susurra {

ChannelMix::ChannelMix(const ChannelMode& mode, int channelCount) {
  const auto valid = [&](int index) { return index >= 0 && index < channelCount; };
  if (mode.isSpecificChannel()) {
    channels_ = {valid(mode.channel()) ? mode.channel() : 0};
    return;
  }
  // An empty list selects all channels, as a missing one does.
  if (mode.channels() && !mode.channels()->empty()) {
    std::ranges::copy_if(*mode.channels(), std::back_inserter(channels_), valid);
    if (channels_.empty()) {
      tallow::Logging::debug("No valid channel indices provided, defaulting to first channel");
      channels_ = {0};
      return;
    }
  } else {
    for (int channel = 0; channel < channelCount; ++channel) channels_.push_back(channel);
  }
  sums_ = channelCount >= 2 && !channels_.empty();
  if (channels_.empty()) channels_ = {0};
}

void ChannelMix::observe(const platform::PcmBuffer& buffer) {
  if (!sums_) return;
  for (std::size_t frame = 0; frame < buffer.frameLength(); ++frame) {
    float sum = 0;
    for (int channel : channels_) {
      const float sample = buffer.sample(frame, channel);
      channelPeak_ = std::max(channelPeak_, std::fabs(sample));
      sum += sample;
    }
    mixPeak_ = std::max(mixPeak_, std::fabs(sum));
  }
}

float ChannelMix::gain() const {
  if (!sums_) return 1.0f;
  // With channel peaks of 0.5 and 0.4 and a sum peaking at 0.8, the gain is 0.5 / 0.8 = 0.625. The
  // lower bound avoids a division by zero when the channels cancel out.
  return channelPeak_ / (mixPeak_ <= 0.0001f ? 0.0001f : mixPeak_);
}

void ChannelMix::mix(const platform::PcmBuffer& buffer, std::span<float> output) const {
  const float scale = gain();
  for (std::size_t frame = 0; frame < buffer.frameLength(); ++frame) {
    float sum = 0;
    for (int channel : channels_) sum += buffer.sample(frame, channel);
    output[frame] = sums_ ? sum * scale : sum;
  }
}

}  // namespace susurra
