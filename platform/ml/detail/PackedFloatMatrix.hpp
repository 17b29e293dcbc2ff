// A float linear layer's weights laid out for our product, held in place of the form they are
// stored in (outputs × inputs, row by row): panels of 16 outputs, each panel the 16 weights of
// input 0, then the 16 of input 1, and so on, the last panel filled up with zeros.
//
// The matrix library's general float product reads the stored form, which it packs again at
// every call: on 8-lane processors it reached about 45 % of the cores' multiply-add rate on a
// speech window's layers. Here each call packs only its input rows (six rows side by side, a
// few hundred kilobytes; a lone row is read where it lies) and multiplies a block of them by each stretch of
// weights it loads, the sums in registers (PackedPanelKernels.hpp), the stretch of a panel a pass reads kept
// in the first-level cache while every block of rows goes over it. On one thread of a Zen 4 the 16-lane form
// ran a Parakeet window's layers at 45-52 G multiply-adds per second, up to nine tenths of the core's rate
// and level with the matrix library's own product, the 8-lane form at 47-48 G (bench_float_linear).
//
// Each result is the bias plus the sums of 256 inputs at a time, each of those a fused
// multiply-add per input from zero, in order: its bits depend on neither the number of rows,
// the thread count nor the vector width.
//
// Thread-compatible: concurrent const use is safe.
#pragma once

#include <ATen/core/Tensor.h>

#include <cstdint>
#include <vector>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace platform::detail {

class PackedFloatMatrix {
 public:
  // Whether this processor runs the product (256-bit vectors with fused multiply-add, or
  // 512-bit ones).
  static bool takesPackedProducts();

  // Whether nothing but `weight` holds its tensor and memory: packed from it, the panels
  // replace it, and a model's weights are never held twice.
  static bool replaces(const at::Tensor& weight);

  // The panels of `weight`, a contiguous float matrix of outputs × inputs. Where replaces(weight),
  // the whole panels take its place in memory (each panel's 16 rows of the stored form lie
  // where the panel goes) and only a last panel of fewer outputs is a copy; else all are a
  // copy and `weight` is left as it was.
  explicit PackedFloatMatrix(at::Tensor weight);

  std::int64_t inputs() const { return inputs_; }
  std::int64_t outputs() const { return outputs_; }

  // y = x · weightᵀ + bias for `rows` rows of `x` (inputs() floats each, one after another)
  // into `y` (outputs() floats each); `bias` is outputs() floats or null. Runs on the calling
  // thread's operator threads, in `lanes` (eight or sixteen, which must run here: the same
  // bits in both). Only where takesPackedProducts().
  void multiply(const float* x, std::int64_t rows, const float* bias, float* y,
                Lanes lanes = widestLanes()) const;

  // The weights in the form they were given, for inputs the product does not take.
  at::Tensor unpacked() const;

 private:
  // The rows [firstRow, endRow) (firstRow a multiple of six) of those packed in blocks of six in
  // `packed` (or of the lone row there, rowStep 1), times the panels [firstPanel, endPanel),
  // into their columns of `y`; the last panel's sums, where it has fewer than 16 outputs, go
  // through `tail` (16 floats a row).
  void multiplyPiece(const float* packed, std::int64_t rowStep, std::int64_t firstRow, std::int64_t endRow,
                     const float* bias, float* y, std::vector<float>& tail, std::int64_t firstPanel,
                     std::int64_t endPanel, Lanes lanes) const;

  // The panel of outputs [16 · index, 16 · index + 16).
  const float* panel(std::int64_t index) const;

  std::int64_t inputs_ = 0;
  std::int64_t outputs_ = 0;
  at::Tensor panels_;  // the ⌊outputs / 16⌋ whole panels of inputs × 16 floats, one after another
  at::Tensor tail_;    // the panel of the last outputs (zeros after them), where they fill no whole one
};

}  // namespace platform::detail
