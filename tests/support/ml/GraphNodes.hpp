// Reading what a graph rewrite left, for the tests of the passes that route operators to
// our kernels. Includes libtorch.
#pragma once

#include <torch/csrc/jit/ir/ir.h>

namespace testing_support {

// How many nodes of the operator `kind` (say "aten::matmul") the graph's top block holds.
inline int nodesOfKind(const torch::jit::Graph& graph, const char* kind) {
  const c10::Symbol symbol = c10::Symbol::fromQualString(kind);
  int count = 0;
  for (const torch::jit::Node* node : graph.nodes()) count += node->kind() == symbol;
  return count;
}

}  // namespace testing_support
