// Layer norms over the last dimension on rows of floats, one row at a time while it is in
// cache: the mean, then the variance about it, then the normalized row. The tensor library's
// CPU kernel takes several times as long per element on the processors seen (its moments
// pass runs in half-width vectors); an encoder window spends that in 120 norms. Every row
// takes the same path whatever the thread count, so the bits do not depend on it.
#pragma once

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Routes each layer norm of `graph` over the last dimension only through these. Returns how
// many it routed.
int useLayerNormKernels(torch::jit::Graph& graph);

}  // namespace platform::detail
