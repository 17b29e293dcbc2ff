#include "platform/ml/detail/Bfloat16Convolutions.hpp"

#include <ATen/ATen.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/csrc/jit/passes/dead_code_elimination.h>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/ml/detail/ChannelsLastConvolution.hpp"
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
  std::vector<torch::jit::Node*> entries;  // to_mkldnn
  std::vector<torch::jit::Node*> exits;    // to_dense
};

// Stride, padding and dilation constant, in one group: what our convolutions take.
bool settingsAreOurs(const torch::jit::Node& convolution) {
  for (std::size_t input = 3; input <= 5; ++input)
    if (!constantInts(convolution.input(input))) return false;
  return isConstant(convolution.input(6), 1);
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
  if (plan.entries.empty()) return std::nullopt;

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
        if (isConstant) return std::nullopt;
        exits.insert(&user);
        continue;
      }
      if (!takesBfloat16(user)) return std::nullopt;
      if (user.kind() == convolution && use.offset != 0) {
        // Weights and biases are the library's constants; a weight computed at the call would
        // have to be packed at every call.
        if (!isConstant || use.offset > 2) return std::nullopt;
        if (use.offset == 1 && (value->node()->t(c10::attr::value).dim() != 4 || !settingsAreOurs(user)))
          return std::nullopt;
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

bool isOneOf(const torch::jit::Node& node, const char* kind, const char* inPlace) {
  return node.kind() == symbol(kind) || node.kind() == symbol(inPlace);
}

// The one node that uses `value`, when it has one use.
torch::jit::Node* onlyUser(const torch::jit::Value* value) {
  return value->uses().size() == 1 ? value->uses().front().user : nullptr;
}

// What a convolution's constant input holds in float32 (the library's constants made
// dense); undefined for none.
at::Tensor denseConstant(const torch::jit::Value* value) {
  if (value->node()->kind() == symbol("prim::ConstantMKLDNNTensor"))
    return value->node()->t(c10::attr::value).to_dense();
  const std::optional<c10::IValue> constant = constantOf(value);
  return constant && constant->isTensor() ? constant->toTensor() : at::Tensor();
}

bool isInPlace(const torch::jit::Node& node) {
  return node.kind() == symbol("aten::add_") || node.kind() == symbol("aten::relu_");
}

// Whether a node after `node` reads `value`'s memory: through `value`, or a result of an
// in-place sum or relu of that memory, before `node` or after it.
bool readAfter(torch::jit::Value* value, const torch::jit::Node& node) {
  std::vector<torch::jit::Value*> pending = {value};
  std::unordered_set<torch::jit::Value*> seen;
  while (!pending.empty()) {
    torch::jit::Value* same = pending.back();
    pending.pop_back();
    if (!seen.insert(same).second) continue;
    if (isInPlace(*same->node())) pending.push_back(same->node()->input(0));
    for (const torch::jit::Use& use : same->uses()) {
      if (use.user == &node) continue;
      if (!use.user->isBefore(&node)) return true;
      if (isInPlace(*use.user) && use.offset == 0) pending.push_back(use.user->output());
    }
  }
  return false;
}

// The sum `convolution`'s result goes to alone, and the tensor added to it, when our
// convolution can add that tensor itself: it is computed before the convolution (the other
// convolution of a shortcut's sum takes the sum when it comes first), and, for a sum in place
// into that tensor, nothing reads its memory after the sum, so that no reader can tell
// whether our convolution added into it (which it does when nothing else holds it).
std::optional<std::pair<torch::jit::Node*, torch::jit::Value*>> residualSum(torch::jit::Node& convolution) {
  torch::jit::Value* result = convolution.output();
  torch::jit::Node* sum = onlyUser(result);
  if (!sum || !isOneOf(*sum, "aten::add", "aten::add_") || sum->inputs().size() != 3 ||
      !isConstant(sum->input(2), 1))
    return std::nullopt;
  torch::jit::Value* other = sum->input(0) == result ? sum->input(1) : sum->input(0);
  if (other == result || !other->node()->isBefore(&convolution)) return std::nullopt;
  if (sum->kind() == symbol("aten::add_") && sum->input(0) == other && readAfter(other, *sum))
    return std::nullopt;
  return std::make_pair(sum, other);
}

// Puts our convolution, with the sum and relu after it that it can do itself, in place of
// the library's `convolution`.
void replaceConvolution(torch::jit::Graph& graph, torch::jit::Node& convolution) {
  ChannelsLastSettings settings{*constantInts(convolution.input(3)), *constantInts(convolution.input(4)),
                                *constantInts(convolution.input(5))};
  const auto sum = residualSum(convolution);
  torch::jit::Value* last = sum ? sum->first->output() : convolution.output();
  torch::jit::Node* relu = onlyUser(last);
  if (relu && !isOneOf(*relu, "aten::relu", "aten::relu_")) relu = nullptr;
  settings.residual = sum.has_value();
  settings.relu = relu != nullptr;

  const c10::IValue constant = channelsLastConvolution(denseConstant(convolution.input(1)),
                                                       denseConstant(convolution.input(2)), settings);
  std::vector<torch::jit::Value*> inputs = {convolution.input(0)};
  if (sum) inputs.push_back(sum->second);
  inputs.push_back(constantBefore(graph, convolution, constant));
  // Where the convolution was: what it reads may change after it.
  torch::jit::Value* output = replaceWithCall(
      graph, convolution, sum ? kChannelsLastConvolutionAdd : kChannelsLastConvolution, inputs);
  if (relu || sum) (relu ? relu->output() : last)->replaceAllUsesWith(output);
  if (relu) relu->destroy();
  if (sum) sum->first->destroy();
}

}  // namespace

bool useBfloat16Convolutions(torch::jit::Graph& graph) {
  const std::optional<Plan> plan = planOf(graph);
  if (!plan) return false;
  for (torch::jit::Node* entry : plan->entries)
    replaceWithCall(graph, *entry, kToChannelsLastBfloat16, {entry->input(0)});
  for (torch::jit::Node* exit : plan->exits) replaceWithCall(graph, *exit, kToDenseFloat, {exit->input(0)});
  std::vector<torch::jit::Node*> convolutions;
  forEachNode(*graph.block(), [&](torch::jit::Node& node) {
    if (node.kind() == symbol("prim::mkldnn_convolution")) convolutions.push_back(&node);
    // Dense tensors' sums broadcast by themselves.
    if (node.kind() == symbol("prim::BroadcastMKLDNNTensors")) {
      for (std::size_t i = 0; i < node.outputs().size(); ++i)
        node.output(i)->replaceAllUsesWith(node.input(i));
      node.destroy();
    }
  });
  for (torch::jit::Node* convolution : convolutions) replaceConvolution(graph, *convolution);
  torch::jit::EliminateDeadCode(graph.block());
  return true;
}

}  // namespace platform::detail
