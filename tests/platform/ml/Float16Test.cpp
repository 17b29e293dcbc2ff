#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/ml/Float16.hpp"

namespace {

// The value a half's bits stand for, from the format's definition.
double definedValue(std::uint16_t bits) {
  const int sign = (bits & 0x8000u) ? -1 : 1;
  const int exponent = (bits >> 10) & 0x1f;
  const int mantissa = bits & 0x3ff;
  if (exponent == 0) return sign * std::ldexp(mantissa, -24);
  return sign * std::ldexp(1024 + mantissa, exponent - 25);
}

TEST(Float16Test, EveryHalfConvertsToItsValueAndBack) {
  for (std::uint32_t pattern = 0; pattern <= 0xffffu; ++pattern) {
    const platform::Float16 half{static_cast<std::uint16_t>(pattern)};
    const float value = half.toFloat();
    SCOPED_TRACE(pattern);
    if (((pattern >> 10) & 0x1f) == 0x1f) {
      // Infinities keep their sign; NaNs stay NaN with their payload's bits.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(value),
                ((pattern & 0x8000u) << 16) | 0x7f800000u | ((pattern & 0x3ffu) << 13));
      continue;
    }
    ASSERT_EQ(static_cast<double>(value), definedValue(half.bits));
    EXPECT_EQ(std::signbit(value), (pattern & 0x8000u) != 0);
    EXPECT_EQ(platform::Float16::fromFloat(value), half);
  }
}

}  // namespace
