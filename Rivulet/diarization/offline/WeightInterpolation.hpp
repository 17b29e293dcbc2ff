// Linear resampling of a frame mask to another length, with sample centres at half-integer
// positions and the edge values held. Plain values.
#pragma once

#include <cstdint>
#include <vector>

namespace rivulet::WeightInterpolation {

struct InterpolationCoefficients {
  std::vector<std::int64_t> leftIndices;
  std::vector<std::int64_t> rightIndices;
  std::vector<float> leftWeights;
  std::vector<float> rightWeights;
  std::int64_t maxSourceIndex = 0;
  std::int64_t outputLength = 0;

  // Both lengths must be at least 1 (std::invalid_argument otherwise).
  InterpolationCoefficients(std::int64_t inputLength, std::int64_t outputLength);

  // An empty input gives an empty output; an input not longer than maxSourceIndex is refused
  // with std::invalid_argument.
  std::vector<float> interpolate(const std::vector<float>& values) const;
};

}  // namespace rivulet::WeightInterpolation
