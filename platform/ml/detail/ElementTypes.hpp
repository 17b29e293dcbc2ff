// Internal to platform/ml: calls a generic function with a value of the C++ type behind a
// MultiArrayDataType, and converts between element types.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "platform/ml/Float16.hpp"
#include "platform/ml/MultiArrayDataType.hpp"

namespace platform::detail {

template <typename F>
decltype(auto) withElementType(MultiArrayDataType type, F&& f) {
  switch (type) {
    case MultiArrayDataType::float16:
      return f(Float16{});
    case MultiArrayDataType::float64:
      return f(double{});
    case MultiArrayDataType::int32:
      return f(std::int32_t{});
    case MultiArrayDataType::int64:
      return f(std::int64_t{});
    case MultiArrayDataType::int8:
      return f(std::int8_t{});
    case MultiArrayDataType::float32:
      break;
  }
  return f(float{});
}

// Float16 travels through float; floats become integers by truncation toward zero, with
// NaN as 0 and values beyond the range saturated.
template <typename To, typename From>
To convertElement(From value) {
  if constexpr (std::is_same_v<From, Float16>) {
    return convertElement<To>(value.toFloat());
  } else if constexpr (std::is_same_v<To, Float16>) {
    return Float16::fromFloat(static_cast<float>(value));
  } else if constexpr (std::is_integral_v<To> && std::is_floating_point_v<From>) {
    if (std::isnan(value)) return 0;
    constexpr double low = static_cast<double>(std::numeric_limits<To>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<To>::max());
    if (value <= low) return std::numeric_limits<To>::min();
    if (value >= high) return std::numeric_limits<To>::max();
    return static_cast<To>(value);
  } else {
    return static_cast<To>(value);
  }
}

}  // namespace platform::detail
