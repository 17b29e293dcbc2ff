// One chunk of 16 kHz mono samples as the cache-aware encoder's mel input: a float32
// [1, nMels, frames] array, mel-major. Copies share one front end, which runs one
// computation at a time: the owner serializes its use.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "Rivulet/audio/AudioMelSpectrogram.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {

class NemotronMelExtractor {
 public:
  // The streaming models' front end with `nMels` bands: 512-point transform, 10 ms hop,
  // 25 ms symmetric Hann window, pre-emphasis 0.97, additive floor 2^-24. Throws
  // AudioMelSpectrogramError for a band count below 1.
  explicit NemotronMelExtractor(int nMels, int hopLength = 160);

  // Centre-padded frames, the sample before the chunk taken as 0: N samples give
  // floor((N + 112) / 160) + 1 frames; no samples give one frame of zeros.
  platform::MultiArray melSpectrogram(std::span<const float> samples) const;

  int nMels() const { return nMels_; }
  int hopLength() const { return hopLength_; }

 private:
  std::shared_ptr<AudioMelSpectrogram> mel_;
  int nMels_;
  int hopLength_;
};

}  // namespace rivulet
