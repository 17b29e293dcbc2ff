/*
 * Holds the weights of constant linear layers in float16 and chooses a product for them at each
 * call. useHalfLinearKernels builds one HalfLinear from a layer's constants, points the linear
 * node and the embedding lookups on the same weights at it, then drops the float32 constant once
 * nothing uses it. At run time the registered operators call forward, which multiplies, or rowsAt,
 * which gathers rows. The layer's tensors are set at construction, and a widened matrix lives only
 * for the call that made it.
 */
#include "platform/ml/detail/HalfLinearKernels.hpp"

#include <ATen/ATen.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/custom_class.h>
#include <torch/library.h>

#include <optional>
#include <vector>

#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/HalfConversions.hpp"
#include "platform/ml/detail/HalfRowProduct.hpp"
#include "platform/ml/detail/LinearConstants.hpp"
#include "platform/ml/detail/PackedFloatMatrix.hpp"
#include "platform/ml/detail/TiledFloatProduct.hpp"

namespace platform::detail {
namespace {

// Rows beyond which a call widens the weights for the float product: a few rows read the
// float16 row of each output while it is in the cache, many would sum without reuse.
constexpr std::int64_t kFewRows = 8;

class HalfLinear : public torch::CustomClassHolder {
 public:
  // The layer for these constants; none when they are not a float matrix and vector.
  static c10::intrusive_ptr<HalfLinear> from(const c10::IValue& weight, const c10::IValue& bias) {
    const std::optional<LinearConstants> constants = floatLinearConstants(weight, bias);
    if (!constants) return {};
    // Rounding to float16 happens once, here. Widening is exact, so each product in forward works
    // on the same weight values.
    return c10::make_intrusive<HalfLinear>(
        convertFloatType(constants->weight, static_cast<std::int64_t>(at::kHalf)), constants->bias);
  }

  HalfLinear(at::Tensor weight, at::Tensor bias) : weight_(std::move(weight)), bias_(std::move(bias)) {}

  at::Tensor forward(const at::Tensor& input) const {
    const c10::optional<at::Tensor> bias = bias_.defined() ? c10::optional<at::Tensor>(bias_) : c10::nullopt;
    // The number of dimensions is tested before size(-1), which fails on a tensor without
    // dimensions. Inputs the raw kernels can't take go to at::linear, which also records gradients
    // and reports a mismatched size. Ruling out empty input keeps the division by inputs() below
    // from dividing by zero.
    if (input.scalar_type() != at::kFloat || input.layout() != at::kStrided || input.dim() < 1 ||
        input.size(-1) != inputs() || input.requires_grad() || input.numel() == 0) {
      return at::linear(input, widened(), bias);
    }
    const float* biasData = bias_.defined() ? bias_.data_ptr<float>() : nullptr;
    const at::Tensor x = input.contiguous();
    // The leading dimensions are treated as one run of rows: an input of [2, 3, inputs] is 6 rows
    // and gives [2, 3, outputs].
    std::vector<std::int64_t> outputShape = x.sizes().vec();
    outputShape.back() = outputs();
    at::Tensor y = at::empty(outputShape, x.options());
    const std::int64_t rows = x.numel() / inputs();
    // Eight rows still read the float16 weights directly; from nine on, the whole matrix is
    // widened, and packed again where packed products are taken, at each such call.
    if (rows <= kFewRows) {
      halfRowProduct(x.data_ptr<float>(), rows, weight_.data_ptr<c10::Half>(), biasData, y.data_ptr<float>(),
                     inputs(), outputs());
    } else if (PackedFloatMatrix::takesPackedProducts()) {
      PackedFloatMatrix(widened()).multiply(x.data_ptr<float>(), rows, biasData, y.data_ptr<float>());
    } else {
      const at::Tensor w = widened();
      tiledFloatProduct(x.data_ptr<float>(), rows, inputs(), w.data_ptr<float>(), outputs(), biasData,
                        y.data_ptr<float>());
    }
    return y;
  }

  // The rows `indices` of the weights, as an embedding lookup of them gives them.
  at::Tensor rowsAt(const at::Tensor& indices) const {
    // Rows are selected before widening, so only those asked for are converted. index_select takes
    // a flat list of indices, hence the reshape and the final view: indices of [1, 4] give four
    // rows, returned as [1, 4, inputs].
    std::vector<std::int64_t> shape = indices.sizes().vec();
    shape.push_back(inputs());
    const at::Tensor rows = at::index_select(weight_, 0, indices.reshape({-1}));
    return convertFloatType(rows, static_cast<std::int64_t>(at::kFloat)).view(shape);
  }

 private:
  std::int64_t inputs() const { return weight_.size(1); }
  std::int64_t outputs() const { return weight_.size(0); }
  at::Tensor widened() const { return convertFloatType(weight_, static_cast<std::int64_t>(at::kFloat)); }

  at::Tensor weight_;  // outputs × inputs, float16
  at::Tensor bias_;    // outputs, or undefined
};

at::Tensor halfLinear(const at::Tensor& input, const c10::intrusive_ptr<HalfLinear>& layer) {
  return layer->forward(input);
}

at::Tensor halfEmbedding(const at::Tensor& indices, const c10::intrusive_ptr<HalfLinear>& layer) {
  return layer->rowsAt(indices);
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  // Registered ahead of the two operators, since their schemas name this class.
  library.class_<HalfLinear>("HalfLinear");
  library.def("half_linear(Tensor input, __torch__.torch.classes.quedra.HalfLinear layer) -> Tensor",
              &halfLinear);
  library.def("half_embedding(Tensor indices, __torch__.torch.classes.quedra.HalfLinear layer) -> Tensor",
              &halfEmbedding);
}

const c10::Symbol& embeddingKind() {
  static const c10::Symbol embedding = c10::Symbol::fromQualString("aten::embedding");
  return embedding;
}

// The embedding lookups that read `weight` besides `layer`; none when anything else reads it,
// which would then hold the float32 weights beside the copy.
std::optional<std::vector<torch::jit::Node*>> lookupsBeside(torch::jit::Value* weight,
                                                            const torch::jit::Node& layer) {
  std::vector<torch::jit::Node*> lookups;
  // Collects the lookups without changing them, because replacing one would alter the list of uses
  // being walked. A second linear layer on the same weights counts as another reader, so neither
  // of the two is replaced.
  for (const torch::jit::Use& use : weight->uses()) {
    if (use.user == &layer) continue;
    // embedding(weight, indices, padding_idx, scale_grad_by_freq, sparse): the last three
    // concern gradients alone.
    if (use.user->kind() != embeddingKind() || use.offset != 0 || use.user->inputs().size() != 5) {
      return std::nullopt;
    }
    lookups.push_back(use.user);
  }
  return lookups;
}

}  // namespace

int useHalfLinearKernels(torch::jit::Graph& graph) {
  if (!takesHalfRowProducts()) return 0;
  static const c10::Symbol linear = c10::Symbol::fromQualString("aten::linear");
  return replaceEach(graph, [&](torch::jit::Node& node) {
    if (node.kind() != linear || node.inputs().size() != 3 || node.input(1)->uses().size() == 0) return false;
    torch::jit::Value* stored = node.input(1);
    const std::optional<c10::IValue> weight = constantOf(stored);
    // The bias has to be a constant as well; a layer without one carries the constant None, which
    // passes this test.
    const std::optional<c10::IValue> bias = constantOf(node.input(2));
    if (!weight || !bias) return false;
    const std::optional<std::vector<torch::jit::Node*>> lookups = lookupsBeside(stored, node);
    if (!lookups) return false;
    // Converting the matrix is the costly step, so it follows the cheaper checks. The last refusal
    // comes just after it and before the first change to the graph, so a layer turned down stays
    // as it was.
    const c10::intrusive_ptr<HalfLinear> layer = HalfLinear::from(*weight, *bias);
    if (!layer) return false;
    for (torch::jit::Node* lookup : *lookups) {
      // The constant is placed before each lookup because a lookup may run ahead of the linear
      // node, and a value must be defined before it is read. These constants share one layer
      // object, so the weights are not duplicated.
      replaceWithCall(graph, *lookup, "quedra::half_embedding",
                      {lookup->input(1), constantBefore(graph, *lookup, c10::IValue(layer))});
    }
    torch::jit::Node* constant = stored->node();
    replaceWithCall(graph, node, "quedra::half_linear",
                    {node.input(0), constantBefore(graph, node, c10::IValue(layer))});
    // Comes after the lookups and the linear node have been replaced; until then they still read
    // the float32 matrix.
    destroyIfUnusedConstant(*constant);
    return true;
  });
}

}  // namespace platform::detail
