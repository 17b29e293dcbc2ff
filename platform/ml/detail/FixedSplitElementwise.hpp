// Elementwise functions with exponentials and logarithms (silu, sigmoid, tanh, glu, log, gelu) whose results
// do not depend on the operator thread count. The tensor library cuts an operation into one piece per thread
// at any element and computes each piece's last few elements with its scalar function, whose rounding differs
// from its vector one: the same audio gave another transcript when a call got another thread count. These cut
// at fixed boundaries (whole blocks of elements, whole rows for glu), so every element takes the same path
// whatever the thread count. Silu, sigmoid and glu run on our own exponential (several times faster per
// element); tanh, log and gelu on each piece with the tensor library's function.
#pragma once

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Routes each silu, sigmoid, tanh, glu, log and gelu of `graph` through these. Returns how many it routed.
int useFixedSplitElementwise(torch::jit::Graph& graph);

}  // namespace platform::detail
