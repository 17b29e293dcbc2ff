// The decoder's confidence rule for a model probability.
#pragma once

#include <algorithm>
#include <cmath>

namespace rivulet::detail {

// 0 for an infinite or NaN probability, else the value limited to [0, 1].
inline float clampProbability(float probability) {
  return std::isfinite(probability) ? std::clamp(probability, 0.0f, 1.0f) : 0.0f;
}

}  // namespace rivulet::detail
