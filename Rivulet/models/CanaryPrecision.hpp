// The Canary model precisions of the alternative recognizers, with their text raw values.
#pragma once

#include <optional>
#include <string_view>

namespace rivulet {

enum class CanaryPrecision { int4, fp16, int8 };

constexpr std::string_view rawValue(CanaryPrecision precision) {
  switch (precision) {
    case CanaryPrecision::int4:
      return "int4";
    case CanaryPrecision::fp16:
      return "fp16";
    case CanaryPrecision::int8:
      return "int8";
  }
  return "int4";
}

// Exact match of a raw value, else nullopt.
constexpr std::optional<CanaryPrecision> canaryPrecision(std::string_view raw) {
  for (auto precision : {CanaryPrecision::int4, CanaryPrecision::fp16, CanaryPrecision::int8}) {
    if (rawValue(precision) == raw) return precision;
  }
  return std::nullopt;
}

}  // namespace rivulet
