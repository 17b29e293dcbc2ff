// The log-mel front end of the Parakeet Unified encoders: one fixed-length window of audio
// to [1, 128, frames] features normalised per mel bin over the frames that hold real audio,
// and the count of those frames. Not safe for concurrent use: its owner calls it from one
// operation at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "Rivulet/audio/AudioMelSpectrogram.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {

class UnifiedMelExtractor {
 public:
  struct Features {
    platform::MultiArray mel;     // float32 [1, nMels, totalFrames]
    platform::MultiArray length;  // int32 [1]: frames of real audio
  };

  UnifiedMelExtractor(std::int64_t nMels, std::int64_t windowSamples);

  // `window` holds windowSamples() samples of which the first `validCount` are audio.
  // Frames past the valid ones are 0, whatever the window holds there.
  Features features(std::span<const float> window, std::int64_t validCount);

  std::int64_t nMels() const { return nMels_; }
  std::int64_t hopLength() const { return kHopLength; }
  std::int64_t windowSamples() const { return windowSamples_; }
  std::int64_t totalFrames() const { return totalFrames_; }

  static constexpr std::int64_t kHopLength = 160;

 private:
  std::unique_ptr<AudioMelSpectrogram> mel_;
  std::int64_t nMels_;
  std::int64_t windowSamples_;
  std::int64_t totalFrames_;
};

}  // namespace rivulet
