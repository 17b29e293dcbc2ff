#include "platform/ml/detail/Bfloat16Convolutions.hpp"

#include <ATen/ATen.h>
#include <torch/csrc/jit/ir/ir.h>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/ml/detail/GraphRewrite.hpp"

namespace platform::detail {
namespace {

c10::Symbol symbol(const char* name) { return c10::Symbol::fromQualString(name); }

// The operators on the library's tensors that take them in bfloat16 as they take float32.
bool takesBfloat16(const torch::jit::Node& node) {
  static const std::vector<c10::Symbol> kinds = {symbol("prim::mkldnn_convolution"),
                                                 symbol("prim::BroadcastMKLDNNTensors"),
                                                 symbol("aten::add"),
                                                 symbol("aten::add_"),
                                                 symbol("aten::relu"),
                                                 symbol("aten::relu_")};
  return std::find(kinds.begin(), kinds.end(), node.kind()) != kinds.end();
}

struct Plan {
  struct Weight {
    torch::jit::Node* constant;
    const torch::jit::Node* convolution;  // its one user
  };
  std::vector<torch::jit::Node*> entries;  // to_mkldnn
  std::vector<torch::jit::Node*> exits;    // to_dense
  std::vector<Weight> weights;
};

bool settingsAreConstant(const torch::jit::Node& convolution) {
  for (std::size_t input = 3; input <= 6; ++input)
    if (!constantOf(convolution.input(input))) return false;
  return true;
}

// What to change, when the whole of the library's tensors' part of the graph can go to
// bfloat16; none when any of it cannot.
std::optional<Plan> planOf(torch::jit::Graph& graph) {
  const c10::Symbol toMkldnn = symbol("aten::to_mkldnn");
  const c10::Symbol toDense = symbol("aten::to_dense");
  const c10::Symbol constant = symbol("prim::ConstantMKLDNNTensor");
  const c10::Symbol convolution = symbol("prim::mkldnn_convolution");
  Plan plan;
  std::vector<torch::jit::Value*> pending;
  forEachNode(*graph.block(), [&](torch::jit::Node& node) {
    if (node.kind() == toMkldnn) plan.entries.push_back(&node);
    if (node.kind() == toMkldnn || node.kind() == constant) pending.push_back(node.output());
  });
  // The conversions' element type is their second input, which the pass replaces.
  const auto typed = [](const torch::jit::Node* node) { return node->inputs().size() == 2; };
  if (plan.entries.empty() || !std::all_of(plan.entries.begin(), plan.entries.end(), typed))
    return std::nullopt;

  std::unordered_set<torch::jit::Value*> seen;
  std::unordered_set<torch::jit::Node*> exits;
  while (!pending.empty()) {
    torch::jit::Value* value = pending.back();
    pending.pop_back();
    if (!seen.insert(value).second) continue;
    const bool isConstant = value->node()->kind() == constant;
    for (const torch::jit::Use& use : value->uses()) {
      torch::jit::Node& user = *use.user;
      if (user.kind() == toDense && use.offset == 0) {
        if (isConstant || !typed(&user)) return std::nullopt;
        exits.insert(&user);
        continue;
      }
      if (!takesBfloat16(user)) return std::nullopt;
      if (user.kind() == convolution && use.offset != 0) {
        // Weights and biases are the library's constants; a weight computed at the call, or
        // shared with another use, would mix the two precisions or be packed for one user only.
        if (!isConstant || use.offset > 2) return std::nullopt;
        if (use.offset == 1) {
          if (value->uses().size() != 1 || value->node()->t(c10::attr::value).dim() != 4 ||
              !settingsAreConstant(user))
            return std::nullopt;
          plan.weights.push_back({value->node(), &user});
        }
        continue;
      }
      // Activations only: a float32 constant added to a bfloat16 activation would not match.
      if (isConstant) return std::nullopt;
      for (torch::jit::Value* output : user.outputs()) pending.push_back(output);
    }
  }
  plan.exits.assign(exits.begin(), exits.end());
  return plan;
}

// The convolution weight `packed` (the library's float32 layout) packed again in bfloat16 for
// `convolution`'s settings.
at::Tensor bfloat16Weight(const at::Tensor& packed, const torch::jit::Node& convolution) {
  const auto list = [&](std::size_t input) {
    return constantOf(convolution.input(input)).value().toIntVector();
  };
  const std::int64_t groups = constantOf(convolution.input(6)).value().toInt();
  return at::mkldnn_reorder_conv2d_weight(packed.to_dense().to_mkldnn(at::kBFloat16), list(4), list(3),
                                          list(5), groups);
}

}  // namespace

bool useBfloat16Convolutions(torch::jit::Graph& graph) {
  std::optional<Plan> plan = planOf(graph);
  if (!plan) return false;
  for (const Plan::Weight& weight : plan->weights) {
    const at::Tensor packed = weight.constant->t(c10::attr::value);
    weight.constant->t_(c10::attr::value, bfloat16Weight(packed, *weight.convolution));
  }
  for (torch::jit::Node* entry : plan->entries)
    entry->replaceInput(1, constantBefore(graph, *entry, static_cast<std::int64_t>(at::kBFloat16)));
  for (torch::jit::Node* exit : plan->exits)
    exit->replaceInput(1, constantBefore(graph, *exit, static_cast<std::int64_t>(at::kFloat)));
  return true;
}

}  // namespace platform::detail
