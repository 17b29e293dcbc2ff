/*
 * Settles an exact half by halving, rounding and doubling: 2.5 gives 1.25, then 1, then 2.
 */
#include "Rivulet/tts/common/DurationRounding.hpp"

#include <cmath>

namespace rivulet::DurationRounding {

double halfToEven(double value) {
  const double nearest = std::round(value);  // halves away from zero
  if (std::fabs(value - std::trunc(value)) != 0.5) return nearest;
  return 2.0 * std::round(value / 2.0);
}

}  // namespace rivulet::DurationRounding
