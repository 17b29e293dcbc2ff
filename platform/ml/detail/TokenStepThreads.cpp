/*
 * Rewrites the graph of a decoding step so that it runs on one thread except where more threads
 * pay. An operator placed first narrows the calling thread's count to 1 and returns the count it
 * found; that value then flows through the graph. The attention operators take it as an argument,
 * while selected products and blocks are bracketed by calls that set it and then go back to 1. A
 * last call before the graph's return restores it. The attention operators check shapes at run
 * time and fall back to the plain operators.
 */
#include "platform/ml/detail/TokenStepThreads.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <omp.h>
#include <torch/csrc/jit/ir/constants.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/library.h>

#include <optional>
#include <vector>

#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/SingleQueryAttention.hpp"

namespace platform::detail {
namespace {

c10::Symbol kindOf(const char* name) { return c10::Symbol::fromQualString(name); }

// Our float matrix product, through the dispatcher: what the rewritten graph ran before.
at::Tensor ourMatmul(const at::Tensor& a, const at::Tensor& b) {
  // Looked up at the first call and kept, so quedra::matmul must be registered by then; the lookup
  // throws otherwise.
  static const auto product = c10::Dispatcher::singleton()
                                  .findSchemaOrThrow("quedra::matmul", "")
                                  .typed<at::Tensor(const at::Tensor&, const at::Tensor&)>();
  return product.call(a, b);
}

bool isPlainFloat(const at::Tensor& x) {
  // Empty tensors are refused so that the kernels never get a size of zero, and tensors that need
  // gradients because raw pointers leave no trace for automatic differentiation.
  return x.scalar_type() == at::kFloat && x.layout() == at::kStrided && !x.requires_grad() && x.numel() > 0;
}

// softmax(query × keys + bias) over the last dimension: query [heads, 1, width], keys
// [heads, width, length], bias broadcasting as [length]. Other shapes take the operators
// the graph had.
at::Tensor singleQueryWeightsOp(const at::Tensor& query, const at::Tensor& keys,
                                const c10::optional<at::Tensor>& bias, std::int64_t threads) {
  // For the bias, a last dimension of `length` and as many elements in total mean that its other
  // dimensions are 1: [1, 1, length] fits, while a bias per head, [heads, 1, length] with several
  // heads, takes the fallback.
  const bool fits = isPlainFloat(query) && isPlainFloat(keys) && query.dim() == 3 && keys.dim() == 3 &&
                    query.size(1) == 1 && query.size(0) == keys.size(0) && query.size(2) == keys.size(1) &&
                    (!bias || (isPlainFloat(*bias) && bias->dim() <= 3 && bias->size(-1) == keys.size(2) &&
                               bias->numel() == keys.size(2)));
  if (!fits) {
    at::Tensor scores = ourMatmul(query, keys);
    if (bias) scores = at::add(scores, *bias);
    return at::softmax(scores, -1);
  }
  // These tensors keep the dense data alive while the kernel reads it through bare pointers.
  const at::Tensor q = query.contiguous();
  const at::Tensor k = keys.contiguous();
  const at::Tensor b = bias ? bias->contiguous() : at::Tensor();
  const std::int64_t heads = k.size(0);
  const std::int64_t length = k.size(2);
  at::Tensor weights = at::empty({heads, 1, length}, q.options());
  singleQueryWeights(q.data_ptr<float>(), k.data_ptr<float>(), b.defined() ? b.data_ptr<float>() : nullptr,
                     heads, k.size(1), length, weights.data_ptr<float>(), static_cast<int>(threads));
  return weights;
}

// weights × values: weights [heads, 1, length], values [heads, length, width].
at::Tensor weightedValuesOp(const at::Tensor& weights, const at::Tensor& values, std::int64_t threads) {
  const bool fits = isPlainFloat(weights) && isPlainFloat(values) && weights.dim() == 3 &&
                    values.dim() == 3 && weights.size(1) == 1 && weights.size(0) == values.size(0) &&
                    weights.size(2) == values.size(1);
  // The fallback does not pass `threads` on: the product starts with whatever count the calling
  // thread has at that point.
  if (!fits) return ourMatmul(weights, values);
  const at::Tensor w = weights.contiguous();
  const at::Tensor v = values.contiguous();
  const std::int64_t heads = v.size(0);
  const std::int64_t width = v.size(2);
  at::Tensor context = at::empty({heads, 1, width}, w.options());
  weightedValues(w.data_ptr<float>(), v.data_ptr<float>(), heads, v.size(1), width, context.data_ptr<float>(),
                 static_cast<int>(threads));
  return context;
}

// The step's operators run on one thread from here; returns the call's count.
std::int64_t narrowCallThreads() {
  at::get_num_threads();  // the tensor library's per-thread set-up runs first, not after us
  // The returned count is the only record of what the call came with; the rest of the graph
  // restores the width from it.
  const int wide = omp_get_max_threads();
  if (wide != 1) omp_set_num_threads(1);
  return wide;
}

std::int64_t setCallThreads(std::int64_t threads) {
  const int before = omp_get_max_threads();
  // A count below 1 changes nothing, and an equal one skips the OpenMP call.
  if (threads >= 1 && before != threads) omp_set_num_threads(static_cast<int>(threads));
  return before;
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.def("single_query_weights(Tensor query, Tensor keys, Tensor? bias, int threads) -> Tensor",
              &singleQueryWeightsOp);
  library.def("weighted_values(Tensor weights, Tensor values, int threads) -> Tensor", &weightedValuesOp);
  // Side effects on the calling thread: kept where they are placed.
  library.def(torch::schema("narrow_call_threads() -> int", c10::AliasAnalysisKind::CONSERVATIVE),
              &narrowCallThreads);
  // The rewrite leaves this operator's result unused, so without the conservative kind dead code
  // elimination could drop the call.
  library.def(torch::schema("set_call_threads(int threads) -> int", c10::AliasAnalysisKind::CONSERVATIVE),
              &setCallThreads);
}

bool isConstantInt(const torch::jit::Value* value, std::int64_t wanted) {
  // toIValue gives nothing for a value that is not a constant, so one known only at run time never
  // matches.
  const std::optional<c10::IValue> constant = torch::jit::toIValue(value);
  return constant && constant->isInt() && constant->toInt() == wanted;
}

bool isConstantNone(const torch::jit::Value* value) {
  const std::optional<c10::IValue> constant = torch::jit::toIValue(value);
  return constant && constant->isNone();
}

// softmax(matmul(query, keys) [+ bias], -1): the scores used by nothing else.
struct Attention {
  torch::jit::Node* softmax = nullptr;
  torch::jit::Node* sum = nullptr;  // the bias's addition, if any
  torch::jit::Node* scores = nullptr;
};

std::optional<Attention> attentionAt(torch::jit::Node& node) {
  static const c10::Symbol softmax = kindOf("aten::softmax");
  static const c10::Symbol add = kindOf("aten::add");
  static const c10::Symbol matmul = kindOf("quedra::matmul");
  // The dimension must be written as -1; a 2, though the same on three dimensions, is not matched.
  // The third input is the result type, which must be none because the replacement does no
  // conversion.
  if (node.kind() != softmax || node.inputs().size() != 3 || !isConstantInt(node.input(1), -1) ||
      !isConstantNone(node.input(2))) {
    return std::nullopt;
  }
  Attention found{&node};
  torch::jit::Value* scores = node.input(0);
  // The addition's factor must be 1, since the replacement adds the bias unscaled. A single use is
  // required because the rewrite destroys the node, and another reader would lose its input.
  if (scores->node()->kind() == add && scores->node()->inputs().size() == 3 &&
      isConstantInt(scores->node()->input(2), 1) && scores->uses().size() == 1) {
    found.sum = scores->node();
    scores = found.sum->input(0);
    // The new operator takes the bias as a tensor, so adding a plain number is no match. The
    // product must be the first addend: with the two swapped, the check below finds no matmul and
    // gives up.
    if (!found.sum->input(1)->type()->cast<c10::TensorType>()) return std::nullopt;
  }
  if (scores->node()->kind() != matmul || scores->uses().size() != 1) return std::nullopt;
  found.scores = scores->node();
  return found;
}

bool isProduct(const torch::jit::Node& node) {
  static const c10::Symbol products[] = {kindOf("quedra::int8_linear"), kindOf("quedra::int8_linear_add"),
                                         kindOf("quedra::float_linear"), kindOf("quedra::matmul")};
  for (const c10::Symbol& product : products) {
    if (node.kind() == product) return true;
  }
  return false;
}

bool holdsProduct(const torch::jit::Node& node) {
  // Looks only inside the node's blocks (the branches of an if, a loop's body), at any depth. A
  // product that is itself the node gives false, which is why the caller tests for float layers
  // separately.
  for (const torch::jit::Block* block : node.blocks()) {
    for (const torch::jit::Node* inner : block->nodes()) {
      if (isProduct(*inner) || holdsProduct(*inner)) return true;
    }
  }
  return false;
}

// A step takes a state beside its inputs: two dictionaries.
bool takesState(const torch::jit::Graph& graph) {
  int dictionaries = 0;
  for (const torch::jit::Value* input : graph.inputs()) {
    if (input->type()->kind() == c10::TypeKind::DictType) ++dictionaries;
  }
  return dictionaries >= 2;
}

torch::jit::Value* setThreadsAt(torch::jit::Graph& graph, torch::jit::Node* before,
                                torch::jit::Value* threads) {
  // The guard puts the graph's insertion point back when it goes out of scope, so callers' later
  // insertions are not moved.
  const torch::jit::WithInsertPoint here(before);
  return graph.insert(kindOf("quedra::set_call_threads"), std::vector<torch::jit::NamedValue>{threads});
}

}  // namespace

int useTokenStepThreads(torch::jit::Graph& graph) {
  // An empty graph is turned away because the first node is read below. Both early returns leave
  // the graph untouched.
  if (!takesState(graph) || graph.block()->nodes().begin() == graph.block()->nodes().end()) return 0;
  std::vector<Attention> attentions;
  bool inStep = false;
  // Matches are gathered before anything changes, as the rewrite destroys nodes this walk would
  // still visit. Those in nested blocks are gathered too, but at least one must lie in the top
  // block for the rewrite to go ahead.
  forEachNode(*graph.block(), [&](torch::jit::Node& node) {
    if (std::optional<Attention> found = attentionAt(node)) {
      attentions.push_back(*found);
      inStep = inStep || node.owningBlock() == graph.block();
    }
  });
  if (!inStep) return 0;

  // Taken before the insertions: both new nodes go in front of this one, so `wide` and `one` are
  // defined before all the step's own nodes, nested blocks included, and can be used anywhere in
  // it.
  torch::jit::Node* first = graph.block()->nodes().front();
  torch::jit::Value* wide = nullptr;
  {
    const torch::jit::WithInsertPoint here(first);
    wide = graph.insert(kindOf("quedra::narrow_call_threads"), std::vector<torch::jit::NamedValue>{});
  }
  torch::jit::Value* one = nullptr;
  {
    const torch::jit::WithInsertPoint here(first);
    one = graph.insertConstant(c10::IValue(std::int64_t{1}));
  }

  for (const Attention& attention : attentions) {
    torch::jit::Value* bias =
        attention.sum ? attention.sum->input(1) : constantBefore(graph, *attention.softmax, c10::IValue());
    torch::jit::Value* weights = nullptr;
    {
      // Placed at the softmax, where the query, the keys and the bias are all computed already.
      const torch::jit::WithInsertPoint here(attention.softmax);
      weights = graph.insert(kindOf("quedra::single_query_weights"),
                             std::vector<torch::jit::NamedValue>{attention.scores->input(0),
                                                                 attention.scores->input(1), bias, wide});
    }
    // A node may be destroyed only once nothing uses its output, so the order runs from the last
    // reader back: the softmax's users move to the new value, then the softmax, the addition and
    // the product go.
    attention.softmax->output()->replaceAllUsesWith(weights);
    attention.softmax->destroy();
    if (attention.sum) attention.sum->destroy();
    attention.scores->destroy();
    // Collected first, because replacing a product changes the list of uses being walked. Offset 0
    // means the weights are the left factor; products that have them on the right, and other
    // readers, stay as they are.
    std::vector<torch::jit::Node*> contexts;
    for (const torch::jit::Use& use : weights->uses()) {
      if (use.user->kind() == kindOf("quedra::matmul") && use.offset == 0) contexts.push_back(use.user);
    }
    for (torch::jit::Node* context : contexts) {
      replaceWithCall(graph, *context, "quedra::weighted_values", {weights, context->input(1), wide});
    }
  }

  // The once-a-window blocks, the float layers and the last product on the call's threads.
  torch::jit::Node* lastProduct = nullptr;
  std::vector<torch::jit::Node*> widened;
  // Float layers read four times the bytes of int8 ones: measured, they pay for the threads
  // and the int8 ones (a fixed cost each) do not.
  static const c10::Symbol floatLinear = kindOf("quedra::float_linear");
  // The nodes are only collected here, so the walk does not meet the calls inserted below. The
  // weighted_values calls made above no longer count as products: they carry their thread count as
  // an argument.
  for (torch::jit::Node* node : graph.block()->nodes()) {
    if (holdsProduct(*node) || node->kind() == floatLinear) widened.push_back(node);
    if (isProduct(*node)) lastProduct = node;
  }
  // A float layer is in the list already; adding it again would bracket it twice.
  if (lastProduct && lastProduct->kind() != floatLinear) widened.push_back(lastProduct);
  for (torch::jit::Node* node : widened) {
    // Each node gets its own pair of calls. For neighbours A and B the order becomes wide, A, one,
    // wide, B, one, whichever of them is handled first. If the node is the block's last, next() is
    // the return node, so the narrowing still lands behind it.
    setThreadsAt(graph, node, wide);
    setThreadsAt(graph, node->next(), one);
  }
  // The calling thread keeps the count it came with.
  setThreadsAt(graph, graph.return_node(), wide);
  // Counts the attentions replaced, nested ones included, not the widened nodes.
  return static_cast<int>(attentions.size());
}

}  // namespace platform::detail
