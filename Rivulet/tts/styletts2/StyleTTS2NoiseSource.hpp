// Seeded standard-normal values for the diffusion sampler: SplitMix64 outputs turned into
// doubles in [0, 1) (53 bits), two per value, Box-Muller's cosine branch. A seed of 0 starts
// from 0xDEADBEEFCAFEBABE, so the same seed always gives the same noise. A value type;
// thread-compatible.
#pragma once

#include <cstdint>
#include <vector>

namespace rivulet {

class StyleTTS2NoiseSource {
 public:
  static constexpr std::uint64_t defaultSeed = 0xDEADBEEFCAFEBABEull;

  explicit StyleTTS2NoiseSource(std::uint64_t seed) : state_(seed == 0 ? defaultSeed : seed) {}

  float nextGaussian();
  std::vector<float> nextGaussianArray(std::size_t count);

 private:
  double nextUniform();

  std::uint64_t state_;
};

}  // namespace rivulet
