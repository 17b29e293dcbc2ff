/*
 * Turns two four-dimensional attention tensors into per-head lines of adjacent floats.
 * HeadOperands::of first checks that the pair suits the head kernels, then has HeadLines::of
 * describe each side; denseAt later yields one head, in place or copied. The descriptions hold raw
 * pointers, so both tensors must outlive them.
 */
#include "platform/ml/detail/HeadOperands.hpp"

#include <ATen/ATen.h>

#include <cstring>

#include "platform/ml/detail/FewRowsMatmul.hpp"
#include "platform/ml/detail/MatrixStarts.hpp"

namespace platform::detail {

std::optional<HeadLines> HeadLines::of(const at::Tensor& operand, bool columnsToo) {
  HeadLines lines;
  lines.data = operand.data_ptr<float>();
  lines.starts = matrixStarts(operand);
  // A dimension of size one has no gaps whatever its stride. Eight heads of width 64 side by side
  // give length 64 and step 512, so denseAt copies them line by line.
  if (operand.stride(3) == 1 || operand.size(3) == 1) {
    lines.count = operand.size(2);
    lines.length = operand.size(3);
    lines.step = operand.stride(2);
  } else if (columnsToo && (operand.stride(2) == 1 || operand.size(2) == 1)) {
    lines.count = operand.size(3);
    lines.length = operand.size(2);
    lines.step = operand.stride(3);
    lines.byColumns = true;
  } else {
    return std::nullopt;
  }
  return lines;
}

const float* HeadLines::denseAt(std::int64_t head, float* copy) const {
  const float* from = data + starts[head];
  if (dense()) return from;
  for (std::int64_t line = 0; line < count; ++line) {
    std::memcpy(copy + line * length, from + line * step, length * sizeof(float));
  }
  return copy;
}

std::optional<HeadOperands> HeadOperands::of(const at::Tensor& a, const at::Tensor& b) {
  const auto floats = [](const at::Tensor& x) {
    return x.scalar_type() == at::kFloat && x.layout() == at::kStrided && x.dim() == 4 &&
           !x.requires_grad() && x.numel() > 0;
  };
  if (!floats(a) || !floats(b) || a.size(0) != b.size(0) || a.size(1) != b.size(1) ||
      a.size(3) != b.size(2) || takesFewRowsMatmul(a, b)) {
    return std::nullopt;
  }
  std::optional<HeadLines> left = HeadLines::of(a, false);
  // Only the right operand may lie by columns: the shape below carries one such flag, the right's.
  std::optional<HeadLines> right = HeadLines::of(b, true);
  if (!left || !right) return std::nullopt;
  const DenseProductShape shape{a.size(2), a.size(3), b.size(3), right->byColumns};
  return HeadOperands{std::move(*left), std::move(*right), shape};
}

}  // namespace platform::detail
