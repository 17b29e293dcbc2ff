// The 100-band log-mel features LuxTTS conditions on: 24 kHz audio, 1024-point frames every
// 256 samples with mirrored ends, a periodic Hann window, HTK mel bands without area
// normalization, magnitudes floored at 1e-7 before the natural logarithm. One extractor
// per call; the window and filterbank are shared and built once.
#pragma once

#include <cstdint>
#include <vector>

namespace rivulet {

class LuxTtsMelExtractor {
 public:
  LuxTtsMelExtractor();
  ~LuxTtsMelExtractor();
  LuxTtsMelExtractor(const LuxTtsMelExtractor&) = delete;
  LuxTtsMelExtractor& operator=(const LuxTtsMelExtractor&) = delete;

  // One row of 100 values per frame; none below 128 samples.
  std::vector<std::vector<float>> extract(const std::vector<float>& audio) const;

  // (sampleCount + 128) / 256.
  static std::int64_t frameCount(std::int64_t sampleCount);

 private:
  struct Transform;
  Transform* transform_;
};

}  // namespace rivulet
