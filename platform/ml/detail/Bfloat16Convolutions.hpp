// Convolution trunks in bfloat16 on processors that multiply it natively (AVX512_BF16, AMX):
// twice the float32 multiply rate, and half the activations' memory traffic. The matrix
// library's float32 convolutions of a speaker-embedding trunk already ran near the cores'
// float peak, so lower precision was the one lever left.
//
// Works on a frozen graph after the tensor library's pass has moved its convolutions into
// the library's own tensors (to_mkldnn at the trunk's entry, to_dense at its exit): the trunk
// then runs on our channels-last convolutions (ChannelsLastConvolution.hpp) instead, each
// doing the sum and relu after it where it can; the entry converts to bfloat16, the exit back
// to float32, and the sums and relus left between run in bfloat16 as well.
#pragma once

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Moves the convolutions of `graph` to bfloat16 as above and returns true, when every
// operator on the library's tensors is one known to take them in bfloat16 (convolutions of
// one group with constant weights and settings, additions, relus); otherwise leaves the graph
// as it is and returns false.
bool useBfloat16Convolutions(torch::jit::Graph& graph);

}  // namespace platform::detail
