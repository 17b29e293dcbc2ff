// Float linear layers on our own kernels. Where the processor has 256-bit or 512-bit vectors,
// each layer whose weights it alone holds packs them once, in their own memory, for our
// product (PackedFloatMatrix.hpp): on 4 threads of a Zen 4 (AVX-512) 1.0-1.5 times as fast as
// the tensor library's products for the speech models' shapes. Weights another operator reads
// as well, and every layer on a processor without those vectors, run on the matrix library's
// kernels in tiles, each on one thread, reading the weights where they are
// (TiledFloatProduct.hpp); single rows take a kernel of their own (SingleRowProduct.hpp). Either
// way a layer gives the same bits on any thread count.
#pragma once

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Replaces each float linear layer of `graph` whose weights are constants (those of a
// frozen graph), and each product by a constant float matrix with a term added (addmm, the
// term then being the layer's bias), with one on these kernels. Returns how many it replaced.
int useFloatLinearKernels(torch::jit::Graph& graph);

}  // namespace platform::detail
