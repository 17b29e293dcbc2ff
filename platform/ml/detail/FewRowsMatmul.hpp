// Products of a few float rows by float or float16 matrices, read as they lie: a decoder
// step's attention, one query per head over the window's keys and values. The matrix
// library's kernels spend more on setting up each such product than on its arithmetic, and
// would need float16 matrices widened first, writing and reading them again at every step;
// a model keeps the window's keys and values in float16 to halve what each step reads.
#pragma once

#include <ATen/core/Tensor.h>
#include <c10/util/Half.h>

#include <cstdint>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Whether `a @ b` takes `rowOrderedMatmul` in a model: float `a` [..., rows, inner] of at most a
// few rows and a dense float or float16 `b` [..., inner, columns] with the same batch
// dimensions. For more rows the matrix library's product is faster where its sums keep one
// order (FloatMatmulKernels.hpp).
bool takesFewRowsMatmul(const at::Tensor& a, const at::Tensor& b);

// `a @ b` (`b` widened to float) for float `a` [..., rows, inner] and a dense float or float16
// `b` [..., inner, columns] with the same batch dimensions, any number of rows: each result
// the sum over `inner` in order, on one thread, so the bits depend on neither the thread
// count nor the vector width.
at::Tensor rowOrderedMatmul(const at::Tensor& a, const at::Tensor& b);

// `a @ b.float()`: `rowOrderedMatmul` where it takes the operands, else the float product.
at::Tensor widenedMatmul(const at::Tensor& a, const at::Tensor& b);

// Rows `a` (`rows` × `inner`, dense) times the columns [first, end) of `b` (`inner` ×
// `columns`) into the same columns of `y` (`rows` × `columns`): each result a fused
// multiply-add per row of `b` from zero, in row order, in vectors of `lanes` (the plain form
// one column at a time); all three give the same bits.
template <typename Element>
void rowsTimesColumns(const float* a, const Element* b, float* y, std::int64_t rows, std::int64_t inner,
                      std::int64_t columns, std::int64_t first, std::int64_t end,
                      Lanes lanes = widestLanes());

// Routes each `torch.matmul(a, b.float())` of `graph` (the conversion used by the product
// alone) to `rowOrderedMatmul` where it takes the operands, else to the widened float product.
// Returns how many it routed. Must run before the float products are routed.
int useHalfOperandMatmul(torch::jit::Graph& graph);

}  // namespace platform::detail
