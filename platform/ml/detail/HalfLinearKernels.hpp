// Float linear layers whose weights are held in float16 in place of float32, for a decoder
// step: one token a call, whose every weight is read once and whose time is that read. The
// arithmetic stays float (HalfRowProduct.hpp); the results are those of the weights rounded to
// float16. A window's first call, whose cross-attention layers take all its frames, widens a
// layer's weights for the float product instead. Token embeddings the logits read as their
// weights are gathered from the same float16 copy, so the float32 one goes.
#pragma once

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Replaces each float linear layer of `graph` whose weights are constants read by nothing else
// (or by embedding lookups alone, which move to the layer's copy too) with one holding them in
// float16, where takesHalfRowProducts(); elsewhere leaves the graph as it is. Returns how many
// layers it replaced. Runs before useFloatLinearKernels, which takes the rest.
int useHalfLinearKernels(torch::jit::Graph& graph);

}  // namespace platform::detail
