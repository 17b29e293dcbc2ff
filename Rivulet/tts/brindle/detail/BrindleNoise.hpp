// The standard-normal generator of one Brindle synthesis: SplitMix64 steps give two 24-bit
// uniforms in (0, 1], Box-Muller turns them into a pair (cosine first, sine next), all in
// 32-bit floating point. A seed of 0 starts from 0x9E3779B97F4A7C15. Thread-compatible.
#pragma once

#include <cstdint>

namespace rivulet::brindle_detail {

class BrindleNoise {
 public:
  static constexpr std::uint64_t increment = 0x9E3779B97F4A7C15ull;

  explicit BrindleNoise(std::uint64_t seed) : state_(seed == 0 ? increment : seed) {}

  float next();

 private:
  float nextUniform();

  std::uint64_t state_;
  bool haveSpare_ = false;
  float spare_ = 0.0f;
};

}  // namespace rivulet::brindle_detail
