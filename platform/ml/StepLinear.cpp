/*
 * Multiplies one input row by a weight matrix, with float32 weights or with int8 weights and an
 * input quantized at each call. The constructor fixes the form the weights are held in; apply()
 * then runs prepare() once and hands applyPiece() to the threads, each piece writing its own range
 * of outputs. prepare() must finish before a piece starts, since the pieces only read the Input it
 * fills. In float32 that Input stays untouched and the pieces read `x` directly.
 */
#include "platform/ml/StepLinear.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/ml/detail/DynamicQuantization.hpp"
#include "platform/ml/detail/FloatRowDots.hpp"
#include "platform/ml/detail/InputQuantizing.hpp"
#include "platform/ml/detail/InterleavedInt8Rows.hpp"
#include "platform/ml/detail/PiecesOnThreads.hpp"

namespace platform {
namespace {

// Outputs one thread takes at a time.
constexpr std::int64_t kStepPieceOutputs = 64;

}  // namespace

StepLinear::StepLinear(const float* weights, const float* bias, std::int64_t outputs, std::int64_t inputs,
                       StepPrecision precision)
    : inputs_(inputs), outputs_(outputs), precision_(precision) {
  if (outputs < 1 || inputs < 1) throw std::invalid_argument("StepLinear: a dimension below 1");
  const std::size_t count = static_cast<std::size_t>(outputs * inputs);
  if (bias) bias_.assign(bias, bias + outputs);
  if (precision == StepPrecision::float32) {
    floats_.assign(weights, weights + count);
    return;
  }
  std::vector<std::int8_t> levels(count);
  scales_.resize(static_cast<std::size_t>(outputs));
  for (std::int64_t o = 0; o < outputs; ++o) {
    const float* row = weights + o * inputs;
    float largest = 0;
    for (std::int64_t i = 0; i < inputs; ++i) largest = std::max(largest, std::fabs(row[i]));
    // A row of zeros takes scale 1, so it is not divided by zero below. A largest magnitude of
    // 2.54 gives a scale of 0.02, and a weight of 1.0 in that row becomes level 50.
    const float scale = largest > 0 ? largest / 127.0F : 1.0F;
    scales_[static_cast<std::size_t>(o)] = scale;
    for (std::int64_t i = 0; i < inputs; ++i)
      levels[static_cast<std::size_t>(o * inputs + i)] =
          static_cast<std::int8_t>(std::clamp(std::nearbyint(row[i] / scale), -127.0F, 127.0F));
  }
  rows_ = std::make_shared<const detail::InterleavedInt8Rows>(levels.data(), outputs, inputs);
}

// Rounds up, so the last piece may be short: 130 outputs make (130 + 63) / 64 = 3 pieces, the
// third covering outputs 128 and 129.
std::int64_t StepLinear::pieces() const { return (outputs_ + kStepPieceOutputs - 1) / kStepPieceOutputs; }

void StepLinear::prepare(const float* x, Input& input) const {
  if (precision_ == StepPrecision::float32) return;
  // Made once per thread: a step calls every layer on the same thread.
  thread_local std::vector<std::uint8_t> levels;
  levels.resize(static_cast<std::size_t>(inputs_));
  // Entries from inputs_ up to the padded length stay zero and add nothing to the sums; assign
  // also clears what an earlier call left in a reused Input.
  input.centered.assign(static_cast<std::size_t>(rows_->paddedInputs()), 0);
  const auto [low, high] = detail::rangeOf(x, inputs_);
  const detail::DynamicQuantization quantization = detail::DynamicQuantization::forRange(low, high, false);
  detail::quantize(x, inputs_, 1.0F / quantization.scale, quantization.zeroPoint, levels.data());
  for (std::int64_t i = 0; i < inputs_; ++i)
    input.centered[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(levels[static_cast<std::size_t>(i)] - quantization.zeroPoint);
  input.scale = quantization.scale;
}

void StepLinear::applyPiece(const Input& input, const float* x, std::int64_t piece, float* y,
                            const float* residual) const {
  const float* bias = bias_.empty() ? nullptr : bias_.data();
  const std::int64_t first = piece * kStepPieceOutputs;
  const std::int64_t last = std::min(outputs_, first + kStepPieceOutputs);
  if (precision_ == StepPrecision::float32) {
    // The piece's sums apart first: `residual` may be `y` itself.
    float sums[kStepPieceOutputs];
    detail::floatRowDots(x, floats_.data(), sums, inputs_, first, last);
    for (std::int64_t o = first; o < last; ++o) {
      float value = sums[o - first];
      if (bias) value += bias[o];
      if (residual) value += residual[o];
      y[o] = value;
    }
    return;
  }
  std::int32_t sums[kStepPieceOutputs];
  rows_->sums(input.centered.data(), first, last, sums);
  for (std::int64_t o = first; o < last; ++o) {
    // An integer sum counts steps of input scale times weight scale: 1000 with scales 0.5 and 0.02
    // gives 10 before the bias.
    float value = static_cast<float>(sums[o - first]) * input.scale;
    value = value * scales_[static_cast<std::size_t>(o)];
    if (bias) value += bias[o];
    if (residual) value += residual[o];
    y[o] = value;
  }
}

void StepLinear::apply(const float* x, float* y, const float* residual) const {
  const std::int64_t count = pieces();
  const std::int64_t threads = detail::threadsForPieces(count, kStepPieceOutputs * inputs_);
  // Made once per thread; the operator threads read this one's.
  thread_local Input input;
  prepare(x, input);
  // Naming the thread_local itself inside the lambda would mean the running thread's own Input,
  // not the one prepared here; the reference binds this one.
  const Input& prepared = input;
  detail::takePieces(count, threads,
                     [&](std::int64_t piece, std::int64_t) { applyPiece(prepared, x, piece, y, residual); });
}

}  // namespace platform
