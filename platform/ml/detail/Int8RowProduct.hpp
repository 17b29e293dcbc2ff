// A few rows of an int8 linear layer (a decoding step's one token) on our own kernel, where
// the matrix library has only its general product: that one repacks the layer's weights on
// every call, and a step's output layer over a vocabulary (26 MB of weights) took four times
// as long as reading them. This reads the weights where they lie, each output's in one
// stretch, once per call.
#pragma once

#include <cstdint>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace platform::detail {

struct Int8RowOperands {
  const std::uint8_t* levels = nullptr;  // rows × inputs, the input's quantized levels
  std::int64_t rows = 0;
  std::int64_t inputs = 0;
  std::int64_t outputs = 0;
  std::int32_t zeroPoint = 0;            // the level of zero
  const std::int8_t* weights = nullptr;  // outputs × inputs: each output's inputs side by side
  float scale = 1;                       // input scale times weight scale
  const float* bias = nullptr;           // outputs, or none
  const float* factor = nullptr;         // one number, or none
  const float* residual = nullptr;       // rows × outputs, or none
  float* result = nullptr;               // rows × outputs
};

// Each result: the exact integer sum over the inputs of (level - zero point) × weight, in
// float, times `scale`, plus the bias, times the factor, plus the residual: each step
// rounded on its own, in that order, so every vector width and thread count gives the same
// bits. Spread over the operator threads by outputs.
void int8RowProduct(const Int8RowOperands& operands, Lanes lanes = widestLanes());

// Results [first, first + count) of row `row` from their exact sums `sums` (the weights of
// `operands` unread), in the steps and order above.
void finishInt8Sums(const Int8RowOperands& operands, std::int64_t row, std::int64_t first, std::int64_t count,
                    const std::int32_t* sums, Lanes lanes = widestLanes());

}  // namespace platform::detail
