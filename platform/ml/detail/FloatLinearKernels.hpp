// Float linear layers on the matrix library's kernels, built for the number of rows at hand
// and reading the layer's weights where they are. For the speech models' shapes they run
// about 1.35 times as fast as the tensor library's products (and more for single rows).
#pragma once

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Replaces each float linear layer of `graph` whose weights are constants (those of a
// frozen graph) with one on these kernels. Returns how many it replaced.
int useFloatLinearKernels(torch::jit::Graph& graph);

}  // namespace platform::detail
