// Edits of frozen TorchScript graphs, shared by the passes that move operators onto our
// kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace c10 {
struct IValue;
}

namespace torch::jit {
struct Block;
struct Graph;
struct Node;
struct Value;
}  // namespace torch::jit

namespace platform::detail {

// Calls `visit` on every node of `block` and of the blocks inside it, a node's inner blocks
// before the node. `visit` may destroy the node it is given and nodes before it.
void forEachNode(torch::jit::Block& block, const std::function<void(torch::jit::Node&)>& visit);

// What `value` holds when it is a constant; none when it is not. (The library's own lookup
// returns its own optional, which put into a std::optional becomes a present None: a
// computed bias read that way was taken for no bias.)
std::optional<c10::IValue> constantOf(const torch::jit::Value* value);

// Whether `value` is a constant number or truth value equal to `wanted`.
bool isConstant(const torch::jit::Value* value, double wanted);

// The integers `value` holds when it is a constant list of them; none when it is not.
std::optional<std::vector<std::int64_t>> constantInts(const torch::jit::Value* value);

// Whether `value` is a constant list of `count` integers, each equal to `wanted` (a
// convolution's stride, padding or dilation, say).
bool isConstantInts(const torch::jit::Value* value, std::size_t count, std::int64_t wanted);

// A constant holding `value`, placed before `node`.
torch::jit::Value* constantBefore(torch::jit::Graph& graph, torch::jit::Node& node, const c10::IValue& value);

// Puts a call of the operator `name` on `inputs` where `node` is, gives it the node's users
// and destroys the node. Returns the call's output.
torch::jit::Value* replaceWithCall(torch::jit::Graph& graph, torch::jit::Node& node, const char* name,
                                   const std::vector<torch::jit::Value*>& inputs);

// The node `value` comes from when it is a node of `kind` (say "quedra::matmul") and nothing
// else reads `value`: a step a fused call may take over. Null otherwise.
torch::jit::Node* onlyReadProducer(torch::jit::Value* value, const char* kind);

// Destroys `node` when it is a constant nothing uses any more (a layer's stored weights once
// ours hold them), so that what it holds goes now rather than when the pass ends.
void destroyIfUnusedConstant(torch::jit::Node& node);

// Offers each node of `graph` (in forEachNode's order) to `replace`, which returns whether it
// replaced it (and may destroy nodes before it too). When any was replaced, drops what only the
// replaced nodes used (their stored weights, the steps they took over). Returns how many.
int replaceEach(torch::jit::Graph& graph, const std::function<bool(torch::jit::Node&)>& replace);

// Replaces every node of the operator `kind` (say "aten::softmax") with `inputCount` inputs
// and one output by a call of the operator `name` on the same inputs. Returns how many.
int routeEach(torch::jit::Graph& graph, const char* kind, std::size_t inputCount, const char* name);

// Calls `fuse(sum, term, other)` for each sum of two tensors `a + b` (factor 1) of `graph`,
// with b as the term and then, unless `fuse` has taken that one, with a: sums are the same
// either way round. `fuse` returns whether it replaced the sum. Returns how many it replaced.
int fuseEachSum(torch::jit::Graph& graph,
                const std::function<bool(torch::jit::Node& sum, torch::jit::Value* term,
                                         torch::jit::Value* other)>& fuse);

}  // namespace platform::detail
