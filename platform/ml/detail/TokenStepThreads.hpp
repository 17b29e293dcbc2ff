// Thread counts inside one step of a token decoder (a graph that takes a state beside its
// inputs and attends with one query per head). Such a step is hundreds of small operators
// on a single row, each of which would wake and wait for the call's threads: on one thread
// the whole step runs faster than on four. Only the work that reads many megabytes pays for
// the threads: the attention over cached keys and values (our kernels, heads spread over
// the threads), the float layers, the last product (the vocabulary projection) and the
// blocks that compute a window's keys and values once. The step runs on one thread and widens to the call's
// count for those. Every kernel gives the same bits on any thread count, so the results
// do not change with it.
#pragma once

namespace torch::jit {
struct Graph;
}

namespace platform::detail {

// Rewrites `graph` so when it is such a step. Returns how many attentions it routed through
// the single-query kernels (0: the graph is left as it was).
int useTokenStepThreads(torch::jit::Graph& graph);

}  // namespace platform::detail
