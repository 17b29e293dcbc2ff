// Float products of many rows by a matrix read from panels: a flow decoder's attention and
// feed-forward layers over a thousand frames, on processors where the matrix library has no
// blocked kernel for them. The row kernels (FewRowsMatmul.hpp) read each stretch of the
// matrix through its row stride; with 1024 columns each matrix row lies in a page of its own
// and in the same cache sets, so a 16-column stretch of 512 rows stays in no cache and comes
// from memory again for every pass of six rows. Here the matrix is first copied into panels
// of whole vectors of columns, one matrix row after another, which stay in the second-level
// cache for all the rows of a piece. The sums are those of rowsTimesColumns, bit for bit.
#pragma once

#include <ATen/core/Tensor.h>

#include <cstdint>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace platform::detail {

// Whether `rows` rows are enough for the copy into panels to pay.
bool takesPanelProduct(std::int64_t rows);

// `a @ b` for dense float `a` [..., rows, inner] and float `b` [..., inner, columns] with the
// same batch dimensions, `b` through its strides (a transposed view, a broadcast batch): each
// result a fused multiply-add per row of `b` from
// zero, in row order, as rowsTimesColumns sums it, so the bits depend on neither the thread
// count nor `lanes` (the plain form one column at a time).
at::Tensor panelProduct(const at::Tensor& a, const at::Tensor& b, Lanes lanes = widestLanes());

}  // namespace platform::detail
