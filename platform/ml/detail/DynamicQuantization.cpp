#include "platform/ml/detail/DynamicQuantization.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace platform::detail {
namespace {

// Smaller scales are raised to this one, the range widened with them.
constexpr float kSmallestScale = 6.1e-5f;

}  // namespace

DynamicQuantization DynamicQuantization::forRange(float min, float max, bool reduceRange) {
  // An infinite end has no scale: its zero point would come from a NaN, far outside the levels.
  if (!(min <= max) || std::isinf(min) || std::isinf(max))
    throw std::invalid_argument("The input range of a quantized layer is empty, infinite or not a number");
  const std::int32_t qmin = 0;
  const std::int32_t qmax = reduceRange ? 127 : 255;
  min = std::min(min, 0.0f);
  max = std::max(max, 0.0f);

  double scale = (static_cast<double>(max) - min) / (qmax - qmin);
  if (static_cast<float>(scale) == 0.0f || std::isinf(1.0f / static_cast<float>(scale))) scale = 0.1;
  if (scale < kSmallestScale) {
    const double original = scale;
    scale = kSmallestScale;
    if (min == 0.0f) {
      max = kSmallestScale * (qmax - qmin);
    } else if (max == 0.0f) {
      min = -kSmallestScale * (qmax - qmin);
    } else {
      const auto amplifier = static_cast<float>(kSmallestScale / original);
      min *= amplifier;
      max *= amplifier;
    }
  }

  // The zero point from whichever end of the range gives the smaller rounding error.
  const double fromMin = qmin - min / scale;
  const double fromMax = qmax - max / scale;
  const double fromMinError = std::abs(qmin) - std::abs(min / scale);
  const double fromMaxError = std::abs(qmax) - std::abs(max / scale);
  const double initial = fromMinError < fromMaxError ? fromMin : fromMax;
  std::int32_t zeroPoint = 0;
  if (initial < qmin) {
    zeroPoint = qmin;
  } else if (initial > qmax) {
    zeroPoint = qmax;
  } else {
    zeroPoint = static_cast<std::int32_t>(std::nearbyint(initial));
  }
  return {static_cast<float>(scale), zeroPoint};
}

}  // namespace platform::detail
