// The deterministic random source of ReridaVOR: xoshiro256** seeded by the first four
// outputs of SplitMix64, bounded draws by multiply-shift with rejection, and the Gaussian
// noise of one latent frame. The same seed gives the same noise, bit for bit. A plain value:
// a copy continues the same sequence independently. Thread-compatible.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace rivulet {

class SeededRNG {
 public:
  explicit SeededRNG(std::uint64_t seed);

  // The next 64-bit output.
  std::uint64_t next();
  // A value in [0, bound). Throws std::invalid_argument for bound 0.
  std::uint32_t next(std::uint32_t upperBound);
  // A uniform single-precision value on [lo, 1]: k / 2^24 scaled into the interval, with
  // k drawn below 2^24 + 1, so exactly 1 is reachable.
  float uniformClosed(float lo);
  // `count` values of the cosine half of Box-Muller scaled by sqrt(temperature), two
  // bounded draws each; with temperature 0 the values are zero but the draws still happen.
  std::vector<float> gaussianNoise(float temperature, std::size_t count);

  const std::array<std::uint64_t, 4>& state() const { return state_; }

  friend bool operator==(const SeededRNG&, const SeededRNG&) = default;

 private:
  std::array<std::uint64_t, 4> state_{};
};

}  // namespace rivulet
