// Where each matrix of a batch of matrices lies in a strided tensor.
#pragma once

#include <ATen/core/Tensor.h>

#include <cstdint>
#include <vector>

namespace platform::detail {

// Where each matrix of `view` (dimensions batch..., rows, columns) starts, through its strides
// (the same start where a batch dimension is broadcast), in elements from its data pointer, in
// the batch's row-major order.
inline std::vector<std::int64_t> matrixStarts(const at::Tensor& view) {
  const std::int64_t batchDimensions = view.dim() - 2;
  std::int64_t matrices = 1;
  for (std::int64_t d = 0; d < batchDimensions; ++d) matrices *= view.size(d);
  std::vector<std::int64_t> starts(matrices);
  for (std::int64_t matrix = 0; matrix < matrices; ++matrix) {
    std::int64_t rest = matrix;
    for (std::int64_t d = batchDimensions - 1; d >= 0; --d) {
      starts[matrix] += rest % view.size(d) * view.stride(d);
      rest /= view.size(d);
    }
  }
  return starts;
}

}  // namespace platform::detail
