/*
 * Expands one 64-bit seed into four state words, then derives everything else from next(): bounded
 * integers from its low 32 bits, uniform floats from bounded integers, and noise from pairs of
 * uniform floats. Every draw advances the shared state, so the number and order of calls are part
 * of the result.
 */
#include "Rivulet/tts/reridavor/SeededRNG.hpp"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace rivulet {
namespace {

constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ULL;
constexpr std::uint32_t kUnitSteps = (1U << 24) + 1U;
// 2^-149, the smallest positive single: keeps the logarithm's argument above zero.
const float kSmallestSubnormal = std::bit_cast<float>(std::uint32_t{1});
// One unit in the last place below 2 pi in single precision; the noise is defined with it.
const float kTwoPi = std::bit_cast<float>(std::uint32_t{0x40C90FDA});

std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31U);
}

}  // namespace

SeededRNG::SeededRNG(std::uint64_t seed) {
  // The sums wrap modulo 2^64, which unsigned arithmetic defines, so any seed is valid, including
  // 0.
  for (std::uint64_t i = 0; i < 4; ++i) state_[i] = mix(seed + (i + 1) * kGoldenGamma);
}

std::uint64_t SeededRNG::next() {
  auto& s = state_;
  // The output and `t` both use s[1] as it was before the update, so they must be computed ahead
  // of the xor steps, whose own order matters as well.
  const std::uint64_t result = std::rotl(s[1] * 5, 7) * 9;
  const std::uint64_t t = s[1] << 17U;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = std::rotl(s[3], 45);
  return result;
}

std::uint32_t SeededRNG::next(std::uint32_t upperBound) {
  if (upperBound == 0) throw std::invalid_argument("SeededRNG: bounded draw below 0");
  auto draw = [this] { return static_cast<std::uint32_t>(next()); };
  // The high 32 bits of the product are the result and the low 32 bits decide on rejection. The
  // low word is compared with the bound first because the threshold is always smaller, which
  // usually saves the division.
  std::uint64_t m = std::uint64_t{draw()} * upperBound;
  if (static_cast<std::uint32_t>(m) < upperBound) {
    // Equals 2^32 mod upperBound. For bound 3 it is 1, so draw 0 (low word 0) is repeated, leaving
    // 2^32 - 1 draws that split evenly among three results.
    const std::uint32_t threshold = static_cast<std::uint32_t>(-upperBound) % upperBound;
    while (static_cast<std::uint32_t>(m) < threshold) m = std::uint64_t{draw()} * upperBound;
  }
  return static_cast<std::uint32_t>(m >> 32U);
}

float SeededRNG::uniformClosed(float lo) {
  const std::uint32_t k = next(kUnitSteps);
  // Returned directly so that rounding in the scaling below cannot miss 1. Smaller k convert to
  // float exactly; k = 8388608 gives unit 0.5.
  if (k == kUnitSteps - 1) return 1.0F;
  const float unit = static_cast<float>(k) * 0x1p-24F;
  return (1.0F - lo) * unit + lo;
}

std::vector<float> SeededRNG::gaussianNoise(float temperature, std::size_t count) {
  const float scale = std::sqrt(temperature);
  std::vector<float> values(count);
  for (float& value : values) {
    // u1 must be drawn before u2, since swapping them changes the noise of every seed. A u1 of 1
    // makes the logarithm, and so the value, zero.
    const float u1 = uniformClosed(kSmallestSubnormal);
    const float u2 = uniformClosed(0.0F);
    value = scale * (std::sqrt(std::log(u1) * -2.0F) * std::cos(u2 * kTwoPi));
  }
  return values;
}

}  // namespace rivulet
