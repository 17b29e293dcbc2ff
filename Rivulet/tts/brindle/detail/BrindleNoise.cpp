/*
 * Produces normal deviates in pairs: one call computes two and keeps the second, which the next
 * call returns without advancing the state.
 */
#include "Rivulet/tts/brindle/detail/BrindleNoise.hpp"

#include <cmath>

namespace rivulet::brindle_detail {

float BrindleNoise::nextUniform() {
  state_ += increment;
  std::uint64_t x = state_;
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  // The top 24 bits plus 1, over 2^24, range from 2^-24 to 1; never reaching 0 keeps the logarithm
  // in next() finite. SplitMix64's closing x ^= x >> 31 would change only bits 0 to 32, which the
  // shift by 40 discards.
  return static_cast<float>((x >> 40) + 1) / 16777216.0f;
}

float BrindleNoise::next() {
  if (haveSpare_) {
    haveSpare_ = false;
    return spare_;
  }
  const float u1 = nextUniform();
  const float u2 = nextUniform();
  const float radius = std::sqrt(-2.0f * std::log(u1));
  const float theta = 6.2831855f * u2;
  spare_ = radius * std::sin(theta);
  haveSpare_ = true;
  return radius * std::cos(theta);
}

}  // namespace rivulet::brindle_detail
