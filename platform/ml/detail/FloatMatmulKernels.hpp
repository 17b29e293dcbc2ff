// Batched float products (the attention scores and contexts of the speech encoders) on the
// matrix library's kernels. The tensor library runs each matrix of a batch as a product of
// its own, spread over every thread; these share the threads across the batch, about
// twice as fast for the attention shapes of a speech window.
#pragma once

#include <ATen/core/Tensor.h>

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// `torch.matmul(a, b)`: on these kernels for two float matrices or batches of them, else the
// tensor library's.
at::Tensor floatMatmul(const at::Tensor& a, const at::Tensor& b);

// Routes each matrix product of `graph` through these kernels; at run time a product of
// two float matrices or batches of them (broadcast batches spread out first) takes them,
// any other (vectors, other types) the tensor library's. Their sums run in an order that
// does not depend on the thread count. Returns how many products it routed.
int useFloatMatmulKernels(torch::jit::Graph& graph);

}  // namespace platform::detail
