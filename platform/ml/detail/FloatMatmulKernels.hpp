// Batched float products (the attention scores and contexts of the speech encoders) on the
// matrix library's kernels. The tensor library runs each matrix of a batch as a product of
// its own, spread over every thread; these share the threads across the batch, about
// twice as fast for the attention shapes of a speech window.
#pragma once

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Routes each matrix product of `graph` through these kernels; at run time a product of
// two float tensors of three or more dimensions with the same batch dimensions takes
// them, any other the tensor library's. Returns how many products it routed.
int useFloatMatmulKernels(torch::jit::Graph& graph);

}  // namespace platform::detail
