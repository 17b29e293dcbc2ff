// Products of float rows by float16 matrices, read as they lie: a decoder step's attention
// over the window's keys and values, which a model keeps in float16 to halve what each step
// reads. Widening them to float32 first would write and read them again at every step; the
// matrix library's kernels would need them widened.
#pragma once

#include <ATen/core/Tensor.h>
#include <c10/util/Half.h>

#include <cstdint>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// `a @ b.float()` for float `a` [..., rows, inner] and float16 `b` [..., inner, columns]
// with the same batch dimensions, `b` dense: each result the sum over `inner` in order, each
// column on one thread, so the bits depend on neither the thread count nor the vector width.
// Other operands (broadcast batches, many rows, other types) widen `b` and take the float
// product.
at::Tensor halfOperandMatmul(const at::Tensor& a, const at::Tensor& b);

// Columns [first, end) of one row `a` of `inner` values times `b` (`inner` × `columns`) into
// `y`: each a fused multiply-add per row of `b` from zero, in row order, in vectors of `lanes`
// (the plain form one column at a time); all three give the same bits.
void halfColumnsProduct(const float* a, const c10::Half* b, float* y, std::int64_t inner,
                        std::int64_t columns, std::int64_t first, std::int64_t end,
                        Lanes lanes = widestLanes());

// Routes each `torch.matmul(a, b.float())` of `graph` (the conversion used by the product
// alone) through `halfOperandMatmul`. Returns how many it routed. Must run before the float
// products are routed.
int useHalfOperandMatmul(torch::jit::Graph& graph);

}  // namespace platform::detail
