/*
 * Turns one 64-bit state into reproducible normal values. Each value consumes two uniforms and
 * each uniform advances the state, so the output depends on the order of calls as well as the
 * seed.
 */
#include "Rivulet/tts/styletts2/StyleTTS2NoiseSource.hpp"

#include <cmath>
#include <limits>
#include <numbers>

namespace rivulet {

double StyleTTS2NoiseSource::nextUniform() {
  state_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The largest 53-bit integer, 2^53 - 1, still scales to just below 1.
  const double u = static_cast<double>(z >> 11) * 0x1.0p-53;
  // ln(0) would make the magnitude infinite.
  return u == 0.0 ? std::numeric_limits<double>::min() : u;
}

float StyleTTS2NoiseSource::nextGaussian() {
  // Separate statements fix which draw feeds the logarithm; within one expression the evaluation
  // order could vary.
  const double u1 = nextUniform();
  const double u2 = nextUniform();
  return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2));
}

std::vector<float> StyleTTS2NoiseSource::nextGaussianArray(std::size_t count) {
  std::vector<float> values(count);
  for (auto& value : values) value = nextGaussian();
  return values;
}

}  // namespace rivulet
