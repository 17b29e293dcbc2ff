// A segmentation model's first layer: band-pass filters over a window's samples, their
// outputs' magnitudes pooled by threes, computed at once (see PooledMagnitudeConvolution.hpp)
// instead of as a convolution, an absolute value and a pooling, each writing its whole output.
#pragma once

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Replaces each max pooling of `graph` by threes (stride 3, no padding or dilation) of the
// absolute values of a convolution from one channel (constant float weights, no bias or a
// constant one, any stride, no padding or dilation) with one call of our operator, when
// nothing else reads the convolution or its absolute values. Returns how many it replaced.
int usePooledFilterBank(torch::jit::Graph& graph);

}  // namespace platform::detail
