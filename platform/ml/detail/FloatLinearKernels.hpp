// Float linear layers on our own kernels. Where the widest vectors have 8 lanes, each layer's
// weights are packed once, in their own memory, for our product (PackedFloatMatrix.hpp); elsewhere
// the layer runs on the matrix library's kernels in tiles, each on one thread, reading the
// weights where they are (TiledFloatProduct.hpp): 1.05 to 1.35 times as fast as the tensor
// library's products for the speech models' shapes (1.9 for a decoder's logits over a few
// tokens, more for single rows), with the same bits on any thread count.
#pragma once

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Replaces each float linear layer of `graph` whose weights are constants (those of a
// frozen graph) with one on these kernels. Returns how many it replaced.
int useFloatLinearKernels(torch::jit::Graph& graph);

}  // namespace platform::detail
