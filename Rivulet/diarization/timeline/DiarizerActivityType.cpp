#include "Rivulet/diarization/timeline/DiarizerActivityType.hpp"

#include <cmath>

namespace rivulet {

float evaluateActivity(DiarizerActivityType type, float probability) {
  if (type == DiarizerActivityType::sigmoids) return probability;
  constexpr float kLow = 1e-6f;
  constexpr float kHigh = 0.999999f;
  float p = probability;
  if (!(p > kLow)) p = kLow;  // not-a-number lands on the low bound too
  if (p > kHigh) p = kHigh;
  return std::log(p / (1.0f - p));
}

}  // namespace rivulet
