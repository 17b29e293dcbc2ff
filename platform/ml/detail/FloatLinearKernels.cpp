#include "platform/ml/detail/FloatLinearKernels.hpp"

#include <ATen/ATen.h>
#include <torch/csrc/jit/ir/constants.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/custom_class.h>
#include <torch/library.h>

#include <optional>
#include <vector>

#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/LinearConstants.hpp"
#include "platform/ml/detail/PackedFloatMatrix.hpp"
#include "platform/ml/detail/SingleRowProduct.hpp"
#include "platform/ml/detail/TiledFloatProduct.hpp"
#include "platform/ml/detail/WideVectors.hpp"

namespace platform::detail {
namespace {

// One layer: its weights, packed for our product (in place of their stored form) or shared with
// the tensor they came from; and its bias.
class FloatLinear : public torch::CustomClassHolder {
 public:
  // The layer for these constants; none when they are not a float matrix and vector.
  static c10::intrusive_ptr<FloatLinear> from(const c10::IValue& weight, const c10::IValue& bias) {
    const std::optional<LinearConstants> constants = floatLinearConstants(weight, bias);
    if (!constants) return {};
    return c10::make_intrusive<FloatLinear>(constants->weight, constants->bias);
  }

  FloatLinear(at::Tensor weight, at::Tensor bias) : weight_(std::move(weight)), bias_(std::move(bias)) {}

  // Packs the weights for our product where the processor takes it and this layer is all that
  // holds them (PackedFloatMatrix.hpp). Weights shared with another operator (a decoder's token
  // embeddings, which its logits read) stay as they are, on the library's kernels: packed,
  // they would be held twice.
  void packWeights() {
    if (packed_ || !PackedFloatMatrix::takesPackedProducts() || !PackedFloatMatrix::replaces(weight_)) return;
    packed_.emplace(std::move(weight_));  // leaves weight_ undefined
  }

  at::Tensor forward(const at::Tensor& input) const {
    return forward(input, bias_.defined() ? c10::optional<at::Tensor>(bias_) : c10::nullopt);
  }

  // addend + input · weightᵀ, the sum a matrix product with an added term writes; an addend of
  // one row (a step's input projection beside the recurrent weights) is the call's bias.
  at::Tensor plus(const at::Tensor& addend, const at::Tensor& input) const {
    const bool oneRow = addend.scalar_type() == at::kFloat && addend.layout() == at::kStrided &&
                        addend.is_contiguous() && addend.dim() <= 2 && addend.numel() == outputs() &&
                        (addend.dim() < 2 || addend.size(0) == 1) && !addend.requires_grad();
    if (!oneRow || input.dim() != 2) return at::addmm(addend, input, weights().t());
    return forward(input, addend.view({outputs()}));
  }

 private:
  std::int64_t inputs() const { return packed_ ? packed_->inputs() : weight_.size(1); }
  std::int64_t outputs() const { return packed_ ? packed_->outputs() : weight_.size(0); }
  at::Tensor weights() const { return packed_ ? packed_->unpacked() : weight_; }

  at::Tensor forward(const at::Tensor& input, const c10::optional<at::Tensor>& bias) const {
    const std::int64_t inputs = this->inputs();
    const std::int64_t outputs = this->outputs();
    if (input.scalar_type() != at::kFloat || input.layout() != at::kStrided || input.dim() < 1 ||
        input.size(-1) != inputs || input.requires_grad() || input.numel() == 0) {
      return at::linear(input, weights(), bias);
    }
    const float* biasData = bias ? bias->data_ptr<float>() : nullptr;
    const at::Tensor x = input.contiguous();
    std::vector<std::int64_t> outputShape = x.sizes().vec();
    outputShape.back() = outputs;
    at::Tensor y = at::empty(outputShape, x.options());
    const std::int64_t rows = x.numel() / inputs;
    if (packed_) {
      packed_->multiply(x.data_ptr<float>(), rows, biasData, y.data_ptr<float>());
      return y;
    }
    if (rows == 1 && hasWideVectors()) {
      singleRowProduct(x.data_ptr<float>(), weight_.data_ptr<float>(), biasData, y.data_ptr<float>(), inputs,
                       outputs);
      return y;
    }
    tiledFloatProduct(x.data_ptr<float>(), rows, inputs, weight_.data_ptr<float>(), outputs, biasData,
                      y.data_ptr<float>());
    return y;
  }

  std::optional<PackedFloatMatrix> packed_;
  at::Tensor weight_;  // outputs × inputs, where not packed
  at::Tensor bias_;    // outputs, or undefined
};

at::Tensor floatLinear(const at::Tensor& input, const c10::intrusive_ptr<FloatLinear>& layer) {
  return layer->forward(input);
}

at::Tensor floatAddmm(const at::Tensor& addend, const at::Tensor& input,
                      const c10::intrusive_ptr<FloatLinear>& layer) {
  return layer->plus(addend, input);
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.class_<FloatLinear>("FloatLinear");
  library.def("float_linear(Tensor input, __torch__.torch.classes.quedra.FloatLinear layer) -> Tensor",
              &floatLinear);
  library.def(
      "float_addmm(Tensor addend, Tensor input, __torch__.torch.classes.quedra.FloatLinear layer) -> Tensor",
      &floatAddmm);
}

// The layer `node` computes, when it is a float linear layer with constant weights.
c10::intrusive_ptr<FloatLinear> layerOf(const torch::jit::Node& node) {
  static const c10::Symbol linear = c10::Symbol::fromQualString("aten::linear");
  if (node.kind() != linear || node.inputs().size() != 3) return {};
  const std::optional<c10::IValue> weight = constantOf(node.input(1));
  const std::optional<c10::IValue> bias = constantOf(node.input(2));
  if (!weight || !bias) return {};
  return FloatLinear::from(*weight, *bias);
}

// The layer of a product by a constant matrix (inputs × outputs) with a term added,
// addmm(addend, input, matrix) with both factors 1: the form a network written as matrix
// products takes for its layers.
c10::intrusive_ptr<FloatLinear> addedProductOf(const torch::jit::Node& node) {
  static const c10::Symbol addmm = c10::Symbol::fromQualString("aten::addmm");
  if (node.kind() != addmm || node.inputs().size() != 5 || !isConstant(node.input(3), 1) ||
      !isConstant(node.input(4), 1)) {
    return {};
  }
  const std::optional<c10::IValue> matrix = constantOf(node.input(2));
  if (!matrix || !matrix->isTensor() || matrix->toTensor().dim() != 2) return {};
  return FloatLinear::from(matrix->toTensor().t().contiguous(), c10::IValue());
}

// Puts a call of `name` on `operands` and `layer` where `node` is. With their constant gone
// (it comes before its use), the layer alone holds its weights and packs them where they lie:
// a model never holds both forms of a layer.
void replaceWithLayer(torch::jit::Graph& graph, torch::jit::Node& node, const char* name,
                      std::vector<torch::jit::Value*> operands, torch::jit::Value* stored,
                      const c10::intrusive_ptr<FloatLinear>& layer) {
  torch::jit::Node* constant = stored->node();
  operands.push_back(constantBefore(graph, node, c10::IValue(layer)));
  replaceWithCall(graph, node, name, operands);
  destroyIfUnusedConstant(*constant);
  layer->packWeights();
}

}  // namespace

int useFloatLinearKernels(torch::jit::Graph& graph) {
  return replaceEach(graph, [&](torch::jit::Node& node) {
    if (const c10::intrusive_ptr<FloatLinear> layer = layerOf(node)) {
      replaceWithLayer(graph, node, "quedra::float_linear", {node.input(0)}, node.input(1), layer);
    } else if (const c10::intrusive_ptr<FloatLinear> product = addedProductOf(node)) {
      replaceWithLayer(graph, node, "quedra::float_addmm", {node.input(0), node.input(1)}, node.input(2),
                       product);
    } else {
      return false;
    }
    return true;
  });
}

}  // namespace platform::detail
