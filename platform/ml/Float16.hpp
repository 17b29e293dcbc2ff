// IEEE 754 half precision (binary16) stored as its bit pattern, with conversions to and
// from float (round to nearest even; overflow to infinity; NaN stays NaN).
#pragma once

#include <bit>
#include <cstdint>

namespace platform {

struct Float16 {
  std::uint16_t bits = 0;

  static Float16 fromFloat(float value);
  // Inline for the normal numbers: loops over tens of thousands of logits convert each one.
  float toFloat() const {
    const std::uint32_t exponent = (bits >> 10) & 0x1fu;
    if (exponent == 0 || exponent == 0x1f) return specialToFloat();
    // Rebias the exponent (15 to 127) and widen the mantissa, sign in place.
    return std::bit_cast<float>((static_cast<std::uint32_t>(bits & 0x8000u) << 16) |
                                ((static_cast<std::uint32_t>(bits & 0x7fffu) + (112u << 10)) << 13));
  }

  friend bool operator==(Float16, Float16) = default;

 private:
  // Zero, subnormals, infinities and NaN.
  float specialToFloat() const;
};

}  // namespace platform
