// Numbers in messages in their shortest decimal form that reads back to the same value,
// always with a fraction part ("2.5", "0.0", "1e-05") or "nan" / "inf".
#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace rivulet::detail {

template <typename Real>
std::string shortestText(Real value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc() ? end : buffer);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace rivulet::detail
