/*
 * Formats a double through snprintf, passing the count of decimals as the `*` precision.
 */
#include "Rivulet/core/DecimalText.hpp"

#include <cstdio>

namespace rivulet {

std::string fixedDecimals(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace rivulet
