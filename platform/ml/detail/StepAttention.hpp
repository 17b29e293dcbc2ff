// A decoder step's attention in one operator: for each head, the scores of its few queries over
// the keys, the mask added, their softmax and the context over the values, one head after
// another on a thread. As separate operators the three passes each started and ended the
// operator threads and each wrote its result for the next to read, twelve times a token for
// a six-layer decoder, where a head's scores stay in the cache between them here. Each pass
// runs the kernels the separate operators run (rowsTimesColumns, softmaxRows), so the results
// have the same bits.
#pragma once

#include <ATen/core/Tensor.h>
#include <c10/util/Optional.h>

#include <tuple>

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// The context `softmax(q @ keys + bias) @ values` and the attention weights `softmax(q @ keys +
// bias)`, `keys` and `values` widened to float: float `q` [..., rows, inner], `keys` [...,
// inner, columns] and `values` [..., columns, width] with the same batch dimensions, `bias` of
// `columns` values added to each row of scores; the columns `bias` closes with -inf after
// the last open one (a step's later cache columns) are not read. Operands the heads' kernels
// do not take (more than a few rows, broadcast batches, strided matrices) take the separate
// operators.
std::tuple<at::Tensor, at::Tensor> stepAttention(const at::Tensor& q, const at::Tensor& keys,
                                                 const at::Tensor& values,
                                                 const c10::optional<at::Tensor>& bias);

// Routes each `softmax(q @ k [+ bias], -1) @ v` of `graph` whose products run on ours
// (`quedra::matmul`, `quedra::matmul_half`; the weights may have other uses after the context)
// to `stepAttention`. Returns how many it routed. Must run after the products are routed and
// fused with their sums, before the softmax is.
int useStepAttention(torch::jit::Graph& graph);

}  // namespace platform::detail
