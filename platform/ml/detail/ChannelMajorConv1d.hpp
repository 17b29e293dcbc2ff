// One-dimensional convolutions of one group over channel-major signals (batch × channels ×
// time), stride 1, any dilation and zero padding, on a kernel of our own where the widest
// vectors are 256 bits. There the matrix library's direct kernels refuse a vocoder's wide
// (11 taps) and dilated convolutions and it falls back to a column matrix and a product: for
// 128 channels of a 15 s signal at 24 kHz that is a 400 MB matrix written and read per call,
// and the convolutions it keeps go through its blocked layout and back on every call. Ours
// read the signal where it lies, once zero-padded, in tiles of 4 output channels by 24
// samples.
//
// Each output is the bias plus the products in order of input channel, then tap, each a
// fused multiply-add: the same on every thread count.
#pragma once

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Replaces each one-dimensional convolution of `graph` with constant float weights of more
// than one tap and 16 outputs at least, one group, stride 1 and constant padding and dilation
// with one on these kernels, when `lanes`
// is eight (with sixteen the matrix library's own 512-bit kernels stay). Returns how many it
// replaced.
int useChannelMajorConv1d(torch::jit::Graph& graph, Lanes lanes = widestLanes());

}  // namespace platform::detail
