/*
 * Names NaN and the infinities itself and leaves finite values to std::to_chars.
 */
#include "Rivulet/audio/detail/DoubleText.hpp"

#include <charconv>
#include <cmath>

namespace rivulet {

std::string doubleText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // 48000 gains ".0", while 1e+30 already has an exponent and stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace rivulet
