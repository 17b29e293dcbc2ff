// A linear layer for a decoding step's one row of input, kept in float32 or int8. A step
// reads every weight once, so its time is the time to read them: int8 weights (one scale per
// output) read a quarter of the bytes, and the input is quantized to unsigned 8-bit levels
// over its own range at each call (dynamic quantization), the sums exact in integers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
namespace detail {
class InterleavedInt8Rows;
}

enum class StepPrecision { float32, int8 };

class StepLinear {
 public:
  StepLinear() = default;
  // `weights` outputs × inputs (each output's inputs side by side) and `bias` (outputs values,
  // or null), copied; int8 keeps each output's weights rounded to 127 levels of its largest
  // magnitude. Throws std::invalid_argument for a dimension below 1.
  StepLinear(const float* weights, const float* bias, std::int64_t outputs, std::int64_t inputs,
             StepPrecision precision);

  std::int64_t inputs() const { return inputs_; }
  std::int64_t outputs() const { return outputs_; }
  StepPrecision precision() const { return precision_; }

  // y = W x + bias for one row `x` of inputs() values into outputs() values; with `residual`
  // (outputs() values, may be `y` itself) added after. The outputs are shared out among the
  // calling thread's operator threads; the result does not depend on their count. An int8
  // layer throws std::invalid_argument, writing nothing, for an `x` with a NaN or an infinity.
  void apply(const float* x, float* y, const float* residual = nullptr) const;

  // apply() in pieces, for a caller that shares them out itself: prepare() once, then each
  // piece in [0, pieces()) once, on any threads, for the same result as apply().
  struct Input {
    std::vector<std::int16_t> centered;  // int8: the input's levels less their zero point
    float scale = 1;                     // int8: the input's scale
  };
  std::int64_t pieces() const;
  void prepare(const float* x, Input& input) const;
  void applyPiece(const Input& input, const float* x, std::int64_t piece, float* y,
                  const float* residual = nullptr) const;

 private:
  std::int64_t inputs_ = 0;
  std::int64_t outputs_ = 0;
  StepPrecision precision_ = StepPrecision::float32;
  std::vector<float> floats_;                                // float32: the weights
  std::shared_ptr<const detail::InterleavedInt8Rows> rows_;  // int8: the weights' levels
  std::vector<float> scales_;                                // int8: each output's weight scale
  std::vector<float> bias_;
};

}  // namespace platform
