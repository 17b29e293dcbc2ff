// Many rows of an int8 linear layer, each input row quantized by a symmetric scale of its own
// to 16-bit levels and multiplied on paired 16-bit multiply-adds. The matrix library's int8
// product on processors without byte dot products adds pairs of byte products into 16 bits,
// which saturate unless the input is held to 7 bits, and it takes one range for the whole
// input: a trained encoder's outlying frames and channels left the typical values a few
// levels, and a fifth of the Parakeet encoder's output was error. The wide levels cost the
// same multiplies per weight as the library's pairs of byte products.
#pragma once

#include <cstdint>

namespace platform::detail {

struct RowScaledOperands {
  const std::int16_t* levels = nullptr;  // rows × stride, each row's levels (zero past `inputs`)
  const float* rowScales = nullptr;      // rows: each row's scale
  std::int64_t rows = 0;
  std::int64_t inputs = 0;
  std::int64_t stride = 0;  // levelStride(inputs)
  std::int64_t outputs = 0;
  const std::int8_t* weights = nullptr;  // outputs × inputs: each output's inputs side by side
  const float* weightScales = nullptr;   // one, or one for each output
  bool scalePerOutput = false;
  const float* bias = nullptr;      // outputs, or none
  const float* factor = nullptr;    // one number, or none
  const float* residual = nullptr;  // rows × outputs, or none
  float* result = nullptr;          // rows × outputs
};

// The values a row of `inputs` levels takes in memory: whole vector steps, the last filled
// with zeros.
std::int64_t levelStride(std::int64_t inputs);

// The largest level of a row of `inputs` values: its sum of products with int8 weights
// (-128..127) stays within 32 bits, and a level within 16.
std::int32_t largestRowLevel(std::int64_t inputs);

// Each of `rows` rows of `inputs` values rounded to levels within ±largestRowLevel(inputs)
// by its own scale (its largest magnitude over the largest level; 0 for a row of zeros),
// the levels written `stride` apart with zeros after each row's, the scales to `scales`.
// Throws std::invalid_argument when a value is infinite or not a number.
void quantizeRows(const float* values, std::int64_t rows, std::int64_t inputs, std::int64_t stride,
                  std::int16_t* levels, float* scales);

// Each result: the exact integer sum over the inputs of level × weight, in float, times the
// row's scale, times the output's weight scale, plus the bias, times the factor, plus the
// residual: each step rounded on its own, in that order, so any thread count gives the same
// bits. Spread over the operator threads by panels of outputs, each to the next free thread.
// Needs AVX2.
void rowScaledInt8Product(const RowScaledOperands& operands);

}  // namespace platform::detail
