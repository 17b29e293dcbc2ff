// IEEE 754 half precision (binary16) stored as its bit pattern, with conversions to and
// from float (round to nearest even; overflow to infinity; NaN stays NaN).
#pragma once

#include <cstdint>

namespace platform {

struct Float16 {
  std::uint16_t bits = 0;

  static Float16 fromFloat(float value);
  float toFloat() const;

  friend bool operator==(Float16, Float16) = default;
};

}  // namespace platform
