// The channel rule that folds a multi-channel buffer to mono: one chosen channel as it is,
// or the sum of the chosen channels scaled back to the peak of the loudest of them. The
// peaks are gathered by `observe` over every buffer of one signal, so a whole file gets
// one gain. Thread-compatible.
#pragma once

#include <span>
#include <vector>

#include "Susurra/audio/AudioInputOptions.hpp"
#include "platform/audio/PcmBuffer.hpp"

namespace susurra {

class ChannelMix {
 public:
  // Indices outside 0 ..< channelCount are dropped; with none left the mix is channel 0
  // (logged at debug level for a non-empty list). A specific channel out of range is 0.
  ChannelMix(const ChannelMode& mode, int channelCount);

  // True when the mix sums channels and so needs the peaks of the whole signal.
  bool sums() const { return sums_; }
  // Gathers the peaks of one buffer of the signal.
  void observe(const platform::PcmBuffer& buffer);
  // Peak of the loudest used channel over the sum's peak (0.0001 when the sum is silent).
  float gain() const;
  // Writes frameLength mono samples of `buffer` into `output`.
  void mix(const platform::PcmBuffer& buffer, std::span<float> output) const;

 private:
  std::vector<int> channels_;
  bool sums_ = false;
  float channelPeak_ = 0;
  float mixPeak_ = 0;
};

}  // namespace susurra
