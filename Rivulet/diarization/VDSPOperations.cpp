/*
 * Implements the shared vector arithmetic as plain sequential loops that leave the caller's data
 * untouched.
 */
#include "Rivulet/diarization/VDSPOperations.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rivulet::VDSPOperations {

float sumOfSquares(std::span<const float> values) {
  float sum = 0;
  for (float value : values) sum += value * value;
  return sum;
}

float dot(std::span<const float> a, std::span<const float> b) {
  float sum = 0;
  // Unequal lengths are not an error: the tail of the longer list is ignored.
  const std::size_t count = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < count; ++i) sum += a[i] * b[i];
  return sum;
}

std::vector<float> l2Normalize(std::span<const float> values) {
  std::vector<float> result(values.begin(), values.end());
  if (result.empty()) return result;
  // For {3, 4} the norm is 5 and the result is about {0.6, 0.8}.
  const float norm = std::sqrt(dot(values, values));
  const float scale = 1.0f / std::max(norm, 1e-12f);
  // std::max keeps a NaN norm out; multiply by it explicitly so it spreads as it should.
  const float factor = std::isnan(norm) ? norm : scale;
  for (float& value : result) value *= factor;
  return result;
}

float logSumExp(std::span<const float> values) {
  if (values.empty()) return -std::numeric_limits<float>::infinity();
  const float largest = *std::max_element(values.begin(), values.end());
  float sum = 0;
  // For finite input the exponents are at most 0 and the largest value contributes 1, so the
  // logarithm never sees 0. Two values of 1000 give 1000 + ln 2, about 1000.69.
  for (float value : values) sum += std::exp(value - largest);
  return largest + std::log(sum);
}

}  // namespace rivulet::VDSPOperations
