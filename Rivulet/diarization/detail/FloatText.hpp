// Floats in log messages in their shortest decimal form, always with a fraction part
// ("4.0", "3.9", "0.84") or "inf" / "nan".
#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace rivulet::detail {

inline std::string floatText(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc() ? end : buffer);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace rivulet::detail
