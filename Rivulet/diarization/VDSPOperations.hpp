// Vector helpers every diarizer shares. Pure functions; thread-safe.
#pragma once

#include <span>
#include <vector>

namespace rivulet::VDSPOperations {

// The vector times 1 / max(Euclidean norm, 1e-12): an empty vector stays empty, a zero
// vector stays zero, and a NaN norm spreads to every value.
std::vector<float> l2Normalize(std::span<const float> values);

// m + ln(sum(exp(v - m))) with m the largest value, so large inputs do not overflow;
// negative infinity for an empty list.
float logSumExp(std::span<const float> values);

// Sum of squares and dot product in 32-bit floats.
float sumOfSquares(std::span<const float> values);
float dot(std::span<const float> a, std::span<const float> b);

}  // namespace rivulet::VDSPOperations
