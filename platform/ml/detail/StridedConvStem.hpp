// The striding convolutions of a speech encoder's subsampling, computed a strip of output
// rows at a time.
//
// The stem turns a window's features (one channel, time × frequency) into many channels at
// half the rate; each step after it (a depthwise convolution with stride 2, then a pointwise
// one) halves the rate again. The first output of a 15 s window is 49 MB and the next ones
// 12 MB and 3 MB: the tensor library held each in two layouts (its own blocked one and the
// dense one), and the freed blocks stayed cached beside the later, smaller ones, about 110 MB
// of an encoder call's memory for a part that does little of its arithmetic. Here each strip
// of the last output is computed from the rows of each level before it that it reads (the
// first level's about 1 MB), so no level's output but the last exists whole. The strips run
// side by side, each on one thread: one at a time, their convolutions were too small to
// keep a call's threads busy.
//
// After each level's relu, the rows past each batch item's valid length at that level are
// zeroed, as the graph's masking did; the next convolution's taps past a level's end read
// zeros.
#pragma once

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Replaces each stem of `graph` (a frozen graph, before the tensor library's own passes) by
// one call of our operator: a 3 × 3 convolution with stride 2 and padding 1 from one channel
// to many, then one step or more of a 3 × 3 depthwise convolution with stride 2 and padding 1
// and a pointwise convolution, each level followed by a relu and optionally by the masking of
// its time steps from a length on (constant weights throughout). Returns how many it replaced.
int useStridedConvStem(torch::jit::Graph& graph);

}  // namespace platform::detail
