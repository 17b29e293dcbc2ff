// Depthwise convolutions over time computed on time-major frames (one row of channels per
// frame), as the conformer layers keep them. The graph transposes its frames to channel-major
// for the convolution and back after it; the matrix library's convolution then made the
// frames dense and reordered them into its blocked layout and back on every call, and the
// product after it copied them once more. These read the frames where they lie and write
// their result time-major, so the transposition back gives dense rows for free.
//
// Each output is the bias plus the taps in order, each a fused multiply-add: the matrix
// library's depthwise kernel's order, and the same on every thread count.
#pragma once

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Replaces each one-dimensional depthwise convolution of `graph` (constant weights, stride
// and dilation 1) whose input is a transposition of time-major frames with one on these
// kernels. Returns how many it replaced.
int useTimeMajorDepthwiseConv(torch::jit::Graph& graph);

}  // namespace platform::detail
