/*
 * Resamples a sequence linearly to another length. The constructor works out two source indices
 * and their weights per output position, and interpolate() then applies them to as many inputs as
 * needed.
 */
#include "Rivulet/diarization/offline/WeightInterpolation.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace rivulet::WeightInterpolation {

InterpolationCoefficients::InterpolationCoefficients(std::int64_t inputLength, std::int64_t outputLength_)
    : outputLength(outputLength_) {
  if (inputLength < 1 || outputLength_ < 1)
    throw std::invalid_argument("interpolation lengths must be positive");
  const float scale = static_cast<float>(outputLength_) / static_cast<float>(inputLength);
  const auto last = static_cast<float>(inputLength - 1);
  for (std::int64_t i = 0; i < outputLength_; ++i) {
    // Aligns the centres of source and target cells: from 4 values to 2, the positions are 0.5 and
    // 2.5, each the mean of two neighbours.
    float p = (static_cast<float>(i) + 0.5F) / scale - 0.5F;
    // Positions beyond the ends stick to the first or last value: from 2 values to 4, -0.25
    // becomes 0 and 1.25 becomes 1.
    p = p <= 0 ? 0 : std::min(p, last);
    const auto left = static_cast<std::int64_t>(std::floor(p));
    const std::int64_t right = std::min(inputLength - 1, left + 1);
    const float rightWeight = p - static_cast<float>(left);
    leftIndices.push_back(left);
    rightIndices.push_back(right);
    rightWeights.push_back(rightWeight);
    leftWeights.push_back(1.0F - rightWeight);
    maxSourceIndex = std::max(maxSourceIndex, right);
  }
}

std::vector<float> InterpolationCoefficients::interpolate(const std::vector<float>& values) const {
  if (values.empty()) return {};
  // Prevents reads past the end; longer inputs are accepted and their extra values ignored.
  if (static_cast<std::int64_t>(values.size()) <= maxSourceIndex)
    throw std::invalid_argument("interpolation input shorter than its coefficients");
  std::vector<float> out(outputLength);
  for (std::int64_t i = 0; i < outputLength; ++i)
    out[i] = values[leftIndices[i]] * leftWeights[i] + values[rightIndices[i]] * rightWeights[i];
  return out;
}

}  // namespace rivulet::WeightInterpolation
