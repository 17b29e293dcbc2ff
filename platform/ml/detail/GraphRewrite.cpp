/*
 * Finds operators in a TorchScript graph and swaps them for calls of other operators. routeEach
 * and fuseEachSum choose the candidates and hand them to replaceEach, which walks the graph
 * through forEachNode and clears dead nodes once the walk is over. The small predicates on
 * constants and producers let a pass check a pattern before it changes anything. A replacement
 * goes in just before the node it replaces, so its inputs are already defined there and the walk,
 * which is past that point, does not visit it.
 */
#include "platform/ml/detail/GraphRewrite.hpp"

#include <torch/csrc/jit/ir/constants.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/csrc/jit/passes/dead_code_elimination.h>

#include <algorithm>
#include <utility>

namespace platform::detail {

void forEachNode(torch::jit::Block& block, const std::function<void(torch::jit::Node&)>& visit) {
  for (auto it = block.nodes().begin(); it != block.nodes().end();) {
    torch::jit::Node* node = *it;
    ++it;  // before the visit, which may destroy the node
    // Inner blocks go first because they belong to the node and would be gone once `visit`
    // destroyed it.
    for (torch::jit::Block* inner : node->blocks()) forEachNode(*inner, visit);
    visit(*node);
  }
}

std::optional<c10::IValue> constantOf(const torch::jit::Value* value) {
  c10::optional<c10::IValue> constant = torch::jit::toIValue(value);
  if (!constant) return std::nullopt;
  // A constant None comes back as a present value holding None, so callers can tell it from a
  // value computed at run time.
  return std::move(*constant);
}

// Compares as doubles: 1, 1.0 and true all equal a `wanted` of 1. A constant of another type, None
// included, equals nothing.
bool isConstant(const torch::jit::Value* value, double wanted) {
  const std::optional<c10::IValue> constant = constantOf(value);
  if (!constant) return false;
  if (constant->isDouble()) return constant->toDouble() == wanted;
  if (constant->isBool()) return static_cast<double>(constant->toBool()) == wanted;
  return constant->isInt() && static_cast<double>(constant->toInt()) == wanted;
}

std::optional<std::vector<std::int64_t>> constantInts(const torch::jit::Value* value) {
  const std::optional<c10::IValue> constant = constantOf(value);
  if (!constant || !constant->isIntList()) return std::nullopt;
  return constant->toIntVector();
}

// For count 2 and wanted 1, [1, 1] passes but [1] and [1, 2] do not.
bool isConstantInts(const torch::jit::Value* value, std::size_t count, std::int64_t wanted) {
  const std::optional<std::vector<std::int64_t>> ints = constantInts(value);
  return ints && ints->size() == count &&
         std::all_of(ints->begin(), ints->end(), [&](std::int64_t each) { return each == wanted; });
}

torch::jit::Value* constantBefore(torch::jit::Graph& graph, torch::jit::Node& node,
                                  const c10::IValue& value) {
  // The guard puts the graph's insertion point back when it goes out of scope.
  const torch::jit::WithInsertPoint here(&node);
  return graph.insertConstant(value);
}

void destroyIfUnusedConstant(torch::jit::Node& node) {
  if (node.kind() == c10::prim::Constant && !node.hasUses()) node.destroy();
}

// `node` must have exactly one output, and `name` must be a registered operator whose schema
// accepts `inputs`.
torch::jit::Value* replaceWithCall(torch::jit::Graph& graph, torch::jit::Node& node, const char* name,
                                   const std::vector<torch::jit::Value*>& inputs) {
  const torch::jit::WithInsertPoint here(&node);
  const std::vector<torch::jit::NamedValue> arguments(inputs.begin(), inputs.end());
  torch::jit::Value* output = graph.insert(c10::Symbol::fromQualString(name), arguments);
  // Users move over before the destroy, since a node may only be destroyed once nothing uses its
  // outputs.
  node.output()->replaceAllUsesWith(output);
  node.destroy();
  return output;
}

// Uses are counted per input slot, so a product added to itself has two uses and gives null.
torch::jit::Node* onlyReadProducer(torch::jit::Value* value, const char* kind) {
  torch::jit::Node* node = value->node();
  return node->kind() == c10::Symbol::fromQualString(kind) && value->uses().size() == 1 ? node : nullptr;
}

int replaceEach(torch::jit::Graph& graph, const std::function<bool(torch::jit::Node&)>& replace) {
  int replaced = 0;
  forEachNode(*graph.block(), [&](torch::jit::Node& node) { replaced += replace(node) ? 1 : 0; });
  // Waits until the walk has ended, because removing nodes during it could destroy the one the
  // iterator holds next.
  if (replaced > 0) torch::jit::EliminateDeadCode(graph.block());
  return replaced;
}

int routeEach(torch::jit::Graph& graph, const char* kind, std::size_t inputCount, const char* name) {
  const c10::Symbol symbol = c10::Symbol::fromQualString(kind);
  return replaceEach(graph, [&](torch::jit::Node& node) {
    // The input count tells overloads of one operator apart; those with another count stay as they
    // are.
    if (node.kind() != symbol || node.inputs().size() != inputCount || node.outputs().size() != 1)
      return false;
    const std::vector<torch::jit::Value*> inputs(node.inputs().begin(), node.inputs().end());
    replaceWithCall(graph, node, name, inputs);
    return true;
  });
}

int fuseEachSum(torch::jit::Graph& graph,
                const std::function<bool(torch::jit::Node&, torch::jit::Value*, torch::jit::Value*)>& fuse) {
  static const c10::Symbol add = c10::Symbol::fromQualString("aten::add");
  return replaceEach(graph, [&](torch::jit::Node& node) {
    // The third input is the factor on b. A factor of 2, or one computed at run time, rules the
    // sum out, as swapping a and b would then change the result.
    if (node.kind() != add || node.inputs().size() != 3 || !isConstant(node.input(2), 1)) return false;
    torch::jit::Value* a = node.input(0);
    torch::jit::Value* b = node.input(1);
    if (!a->type()->cast<c10::TensorType>() || !b->type()->cast<c10::TensorType>()) return false;
    // A `fuse` that returns false must leave the sum in place, since the second try uses the same
    // node; after true, the node is not touched again.
    return fuse(node, b, a) || fuse(node, a, b);
  });
}

}  // namespace platform::detail
