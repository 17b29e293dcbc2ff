#include "platform/ml/detail/Int8LinearKernels.hpp"

#include <ATen/ATen.h>
#include <malloc.h>
#include <torch/csrc/jit/ir/constants.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/csrc/jit/passes/dead_code_elimination.h>
#include <torch/custom_class.h>
#include <torch/library.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ml/detail/DynamicQuantization.hpp"
#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/InputQuantizing.hpp"
#include "platform/ml/detail/Int8BlockedPacking.hpp"
#include "platform/ml/detail/Int8BlockedRowProduct.hpp"
#include "platform/ml/detail/Int8RowProduct.hpp"
#include "platform/ml/detail/MatrixLibrary.hpp"
#include "platform/ml/detail/RowScaledInt8Product.hpp"

namespace platform::detail {
namespace {

using DataType = dnnl::memory::data_type;
using Layout = dnnl::memory::format_tag;

// One matrix product: `rows` × `inputs` unsigned 8-bit values times `inputs` × `outputs`
// signed ones, into floats.
struct ProductShape {
  std::int64_t rows = 0;
  std::int64_t inputs = 0;
  std::int64_t outputs = 0;
  bool bias = false;
  bool factor = false;          // the result times a number given at each call
  bool residual = false;        // then added to a tensor of the result's shape
  bool scalePerOutput = false;  // the product's scale given for each output

  auto operator<=>(const ProductShape&) const = default;
};

// A kernel for one shape. The input's zero point and the product's scale (input scale times
// weight scale) come with each call, so every layer of that shape shares the kernel.
struct Product {
  dnnl::matmul::primitive_desc description;
  Kernel kernel;

  explicit Product(const ProductShape& shape)
      : description(describe(shape)), kernel(Kernel::of<dnnl::matmul>(description)) {}

  // The kernel in the weights' layout the library chooses; where it chooses a plain one (its
  // general product, which packs them on every call anyway), each output's weights side by
  // side, the layout our own kernel for a few rows reads (Int8RowProduct.hpp).
  static dnnl::matmul::primitive_desc describe(const ProductShape& shape) {
    dnnl::matmul::primitive_desc chosen = describe(shape, Layout::any);
    if (chosen.weights_desc() != dnnl::memory::desc({shape.inputs, shape.outputs}, DataType::s8, Layout::ab))
      return chosen;
    return describe(shape, Layout::ba);
  }

  static dnnl::matmul::primitive_desc describe(const ProductShape& shape, Layout weightsLayout) {
    const dnnl::memory::desc source({shape.rows, shape.inputs}, DataType::u8, Layout::ab);
    const dnnl::memory::desc weights({shape.inputs, shape.outputs}, DataType::s8, weightsLayout);
    const dnnl::memory::desc result({shape.rows, shape.outputs}, DataType::f32, Layout::ab);
    dnnl::primitive_attr attributes = withCallScratchpad();
    attributes.set_zero_points(DNNL_ARG_SRC, 0, {DNNL_RUNTIME_S32_VAL});
    // A scale given at run time in the attributes would take the slow kernel; as a factor
    // after the product it does not.
    dnnl::post_ops after;
    after.append_binary(
        dnnl::algorithm::binary_mul,
        dnnl::memory::desc({1, shape.scalePerOutput ? shape.outputs : 1}, DataType::f32, Layout::ab));
    if (shape.bias) {
      after.append_binary(dnnl::algorithm::binary_add,
                          dnnl::memory::desc({1, shape.outputs}, DataType::f32, Layout::ab));
    }
    if (shape.factor) {
      after.append_binary(dnnl::algorithm::binary_mul, dnnl::memory::desc({1, 1}, DataType::f32, Layout::ab));
    }
    if (shape.residual) {
      after.append_binary(dnnl::algorithm::binary_add,
                          dnnl::memory::desc({shape.rows, shape.outputs}, DataType::f32, Layout::ab));
    }
    attributes.set_post_ops(after);
    return {dnnl::matmul::desc(source, weights, result), attributes, cpuEngine()};
  }
};

// The rows a product of `rows` rows runs on. The matrix library's int8 kernels work on
// blocks of 32 rows, and a last block of more than 16 rows (188, a 15 s window's frames)
// measured 1.2 to 1.9 times as slow as a whole one: such a block is filled up.
std::int64_t productRows(std::int64_t rows) {
  constexpr std::int64_t kBlock = 32;
  return rows % kBlock > kBlock / 2 ? (rows / kBlock + 1) * kBlock : rows;
}

// Rows our own kernels take where the weights lie plain (Int8RowProduct.hpp) or in the
// library's blocked layout for byte dot products (Int8BlockedRowProduct.hpp): a decoding
// step's token, or the few of a prompt.
constexpr std::int64_t kOwnKernelRows = 4;

KernelCache<ProductShape, Product>& int8Products() {
  static KernelCache<ProductShape, Product> cache;
  return cache;
}

// Whether a layer whose weights the library lays out as `layout` runs its many rows on our
// row-scaled product, which reads them plain, with vectors.
bool runsRowScaled(const dnnl::memory::desc& layout, std::int64_t inputs, std::int64_t outputs) {
  return layout == dnnl::memory::desc({inputs, outputs}, DataType::s8, Layout::ba) &&
         widestLanes() != Lanes::one;
}

// The scales of symmetric int8 weights (outputs × inputs): one for the matrix, or one for
// each output's row; none when the weights are quantized otherwise.
std::optional<std::vector<float>> symmetricWeightScales(const at::Tensor& weight) {
  if (weight.scalar_type() != at::kQInt8 || weight.dim() != 2) return std::nullopt;
  if (weight.qscheme() == at::kPerTensorAffine) {
    if (weight.q_zero_point() != 0) return std::nullopt;
    return std::vector<float>{static_cast<float>(weight.q_scale())};
  }
  if (weight.qscheme() != at::kPerChannelAffine || weight.q_per_channel_axis() != 0 ||
      weight.q_per_channel_zero_points().ne(0).any().item<bool>()) {
    return std::nullopt;
  }
  const at::Tensor scales = weight.q_per_channel_scales().to(at::kFloat).contiguous();
  return std::vector<float>(scales.data_ptr<float>(), scales.data_ptr<float>() + scales.numel());
}

// One layer: its int8 weights in the kernels' layout, their scales, and the float bias.
class Int8Linear : public torch::CustomClassHolder {
 public:
  // The layer of a packed dynamically quantized linear layer; none when its weights are not
  // symmetric int8 with one scale, or one scale per output.
  static c10::intrusive_ptr<Int8Linear> fromPacked(const c10::IValue& packed, bool reduceRange) {
    static const c10::OperatorHandle unpack =
        c10::Dispatcher::singleton().findSchemaOrThrow("quantized::linear_unpack", "");
    torch::jit::Stack stack{packed};
    unpack.callBoxed(&stack);
    const at::Tensor weight = stack.at(0).toTensor();
    std::optional<std::vector<float>> scales = symmetricWeightScales(weight);
    if (!scales) return {};
    std::optional<at::Tensor> bias;
    if (stack.at(1).isTensor()) bias = stack.at(1).toTensor();
    return c10::make_intrusive<Int8Linear>(weight.contiguous(), std::move(*scales), bias, reduceRange);
  }

  // `weight`: int8 values (plain or quantized), outputs × inputs, dense; kept as they are
  // when the kernels read that layout, else read into theirs and not kept. `scales`: the
  // weights' scale, or each output's.
  Int8Linear(const at::Tensor& weight, std::vector<float> scales, const std::optional<at::Tensor>& bias,
             bool reduceRange)
      : inputs_(weight.size(1)),
        outputs_(weight.size(0)),
        weightScales_(std::move(scales)),
        reduceRange_(reduceRange) {
    TORCH_CHECK(weightScales_.size() == 1 || static_cast<std::int64_t>(weightScales_.size()) == outputs_,
                "An int8 linear layer takes one weight scale or one for each output");
    TORCH_CHECK(weight.is_contiguous(), "An int8 linear layer takes dense weights");
    if (bias) bias_ = bias->to(at::kFloat).contiguous().reshape({1, outputs_});
    // Every row count wants the same layout on the processors seen; another one gets a copy.
    const dnnl::memory::desc layout = int8Products().get(shapeFor(1))->description.weights_desc();
    dnnl::memory plain({{inputs_, outputs_}, DataType::s8, Layout::ba}, cpuEngine(), weight.data_ptr());
    if (layout == plain.get_desc()) {
      // The stored weights are the kernels' already: a copy would cost the load a pass over
      // fresh memory (1.7 s of the Parakeet encoder's on four busy cores) for the same bytes.
      storedWeights_ = weight;
      weights_.push_back(plain);
    } else {
      dnnl::memory weights(layout, cpuEngine());
      layOut(plain, weights);
      weights_.push_back(weights);
    }
    const dnnl::memory& weights = weights_.front();
    if (runsRowScaled(layout, inputs_, outputs_)) {
      plainWeights_ = static_cast<const std::int8_t*>(weights.get_data_handle());
    }
    blockedWeights_ = blockedWeightsOf(weights);
  }

  // The bytes of the stored int8 weights this layer was made from and does not hold: freed
  // once the layer it replaces goes.
  std::int64_t releasedBytes() const { return storedWeights_.defined() ? 0 : inputs_ * outputs_; }

  at::Tensor forward(const at::Tensor& input) { return forward(input, std::nullopt, at::Tensor()); }

  // `residual` + `factor` × the layer's result, the factor and the sum in the product's last
  // steps instead of two passes over the result afterwards. The same operations in the same
  // order as the separate multiplication and addition, so the same bits. `residual` must
  // have the result's shape (else the separate operations run).
  at::Tensor forwardAdding(const at::Tensor& input, double factor, const at::Tensor& residual) {
    const bool fits =
        residual.scalar_type() == at::kFloat && residual.layout() == at::kStrided &&
        residual.dim() == input.dim() && residual.size(-1) == outputs_ &&
        residual.sizes().slice(0, residual.dim() - 1) == input.sizes().slice(0, input.dim() - 1) &&
        !residual.requires_grad();
    if (!fits) return at::add(residual, factor == 1.0 ? forward(input) : at::mul(forward(input), factor));
    return forward(input, factor == 1.0 ? std::nullopt : std::optional<double>(factor),
                   residual.contiguous());
  }

 private:
  at::Tensor forward(const at::Tensor& input, std::optional<double> factor, const at::Tensor& residual) {
    TORCH_CHECK(input.scalar_type() == at::kFloat, "An int8 linear layer takes float input");
    TORCH_CHECK(input.dim() >= 1 && input.size(-1) == inputs_, "An int8 linear layer takes rows of ", inputs_,
                " values");
    const at::Tensor x = input.contiguous();
    std::vector<std::int64_t> outputShape = x.sizes().vec();
    outputShape.back() = outputs_;
    const std::int64_t rows = x.numel() / inputs_;
    if (rows == 0) return at::empty(outputShape, x.options());

    if (rows <= kOwnKernelRows && (plainWeights_ || blockedWeights_))
      return forwardOnOwnKernel(x, factor, residual, outputShape);
    if (plainWeights_) return forwardRowScaled(x, factor, residual, outputShape);

    // The product runs on whole row blocks: the rows past the input's are the zero point's
    // level, and their results are computed into the output's spare rows and dropped.
    const std::int64_t blockRows = productRows(rows);
    at::Tensor padded = at::empty({blockRows, outputs_}, x.options());
    at::Tensor y = padded.narrow(0, 0, rows).view(outputShape);
    const std::int64_t count = rows * inputs_;
    const dnnl::memory quantized({{blockRows, inputs_}, DataType::u8, Layout::ab}, cpuEngine());
    auto* levels = static_cast<std::uint8_t*>(quantized.get_data_handle());
    const DynamicQuantization quantization = quantizeInput(x, levels);
    std::int32_t zeroPoint = quantization.zeroPoint;
    std::fill(levels + count, levels + blockRows * inputs_, static_cast<std::uint8_t>(zeroPoint));
    std::vector<float> scales = productScales(quantization.scale);

    ProductShape shape = shapeFor(blockRows);
    shape.factor = factor.has_value();
    // The residual covers the input's rows only: with spare rows it is added afterwards,
    // the same sum in the same order.
    shape.residual = residual.defined() && blockRows == rows;
    // As the tensor library multiplies a float tensor by a number: in float.
    float factorValue = factor ? static_cast<float>(*factor) : 1.0f;
    const std::shared_ptr<const Product> product = int8Products().get(shape);
    std::unordered_map<int, dnnl::memory> arguments{
        {DNNL_ARG_SRC, quantized},
        {DNNL_ARG_WEIGHTS, weightsIn(product->description.weights_desc())},
        {DNNL_ARG_DST,
         dnnl::memory({{blockRows, outputs_}, DataType::f32, Layout::ab}, cpuEngine(), padded.data_ptr())},
        {DNNL_ARG_ATTR_ZERO_POINTS | DNNL_ARG_SRC,
         dnnl::memory({{1}, DataType::s32, Layout::x}, cpuEngine(), &zeroPoint)},
        {DNNL_ARG_ATTR_MULTIPLE_POST_OP(0) | DNNL_ARG_SRC_1,
         dnnl::memory({{1, static_cast<std::int64_t>(scales.size())}, DataType::f32, Layout::ab}, cpuEngine(),
                      scales.data())},
    };
    int postOp = 1;
    if (bias_.defined()) {
      arguments.emplace(
          DNNL_ARG_ATTR_MULTIPLE_POST_OP(postOp++) | DNNL_ARG_SRC_1,
          dnnl::memory({{1, outputs_}, DataType::f32, Layout::ab}, cpuEngine(), bias_.data_ptr()));
    }
    if (factor) {
      arguments.emplace(DNNL_ARG_ATTR_MULTIPLE_POST_OP(postOp++) | DNNL_ARG_SRC_1,
                        dnnl::memory({{1, 1}, DataType::f32, Layout::ab}, cpuEngine(), &factorValue));
    }
    if (shape.residual) {
      arguments.emplace(
          DNNL_ARG_ATTR_MULTIPLE_POST_OP(postOp++) | DNNL_ARG_SRC_1,
          dnnl::memory({{rows, outputs_}, DataType::f32, Layout::ab}, cpuEngine(), residual.data_ptr()));
    }
    product->kernel.run(std::move(arguments));
    if (residual.defined() && !shape.residual) y.add_(residual);
    return y;
  }

  at::Tensor forwardOnOwnKernel(const at::Tensor& x, std::optional<double> factor, const at::Tensor& residual,
                                const std::vector<std::int64_t>& outputShape) {
    const std::int64_t rows = x.numel() / inputs_;
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(x.numel()));
    const DynamicQuantization quantization = quantizeInput(x, levels.data());
    at::Tensor y = at::empty(outputShape, x.options());
    const float factorValue = factor ? static_cast<float>(*factor) : 1.0f;
    Int8RowOperands operands;
    operands.levels = levels.data();
    operands.rows = rows;
    operands.inputs = inputs_;
    operands.outputs = outputs_;
    operands.zeroPoint = quantization.zeroPoint;
    operands.weights = plainWeights_;
    operands.result = y.data_ptr<float>();
    const bool scalePerOutput = weightScales_.size() > 1;
    if (scalePerOutput) {
      // The kernel gives the exact sums (scale 1); the steps after them follow, in its order.
      operands.scale = 1;
    } else {
      operands.scale = quantization.scale * weightScales_.front();
      operands.bias = bias_.defined() ? bias_.data_ptr<float>() : nullptr;
      operands.factor = factor ? &factorValue : nullptr;
      operands.residual = residual.defined() ? residual.data_ptr<float>() : nullptr;
    }
    if (blockedWeights_) {
      // Summed on the first call of a few rows, not at load: most layers (an encoder's) never take one.
      std::call_once(outputSumsMade_, [this] { outputSums_ = outputSumsOf(*blockedWeights_); });
      int8BlockedRowProduct(operands, *blockedWeights_, outputSums_.data());
    } else {
      int8RowProduct(operands);
    }
    if (scalePerOutput) finishPerOutput(y, productScales(quantization.scale), factor, residual);
    return y;
  }

  // Many rows on weights that lie plain: each row quantized by its own range, to levels wide
  // enough that the input's rounding is far below the weights' (RowScaledInt8Product.hpp).
  at::Tensor forwardRowScaled(const at::Tensor& x, std::optional<double> factor, const at::Tensor& residual,
                              const std::vector<std::int64_t>& outputShape) {
    const std::int64_t rows = x.numel() / inputs_;
    const std::int64_t stride = levelStride(inputs_);
    // From the tensor memory cache: a window's levels are megabytes, mapped afresh by the
    // C library on every call.
    const at::Tensor levels = at::empty({rows, stride}, x.options().dtype(at::kShort));
    const at::Tensor rowScales = at::empty({rows}, x.options());
    quantizeRows(x.data_ptr<float>(), rows, inputs_, stride, levels.data_ptr<std::int16_t>(),
                 rowScales.data_ptr<float>());
    at::Tensor y = at::empty(outputShape, x.options());
    const float factorValue = factor ? static_cast<float>(*factor) : 1.0f;
    RowScaledOperands operands;
    operands.levels = levels.data_ptr<std::int16_t>();
    operands.rowScales = rowScales.data_ptr<float>();
    operands.rows = rows;
    operands.inputs = inputs_;
    operands.stride = stride;
    operands.outputs = outputs_;
    operands.weights = plainWeights_;
    operands.weightScales = weightScales_.data();
    operands.scalePerOutput = weightScales_.size() > 1;
    operands.bias = bias_.defined() ? bias_.data_ptr<float>() : nullptr;
    operands.factor = factor ? &factorValue : nullptr;
    operands.residual = residual.defined() ? residual.data_ptr<float>() : nullptr;
    operands.result = y.data_ptr<float>();
    rowScaledInt8Product(operands);
    return y;
  }

  // The product's scale for each output (one for all when the weights have one): the
  // input's times the weights'.
  std::vector<float> productScales(float inputScale) const {
    std::vector<float> scales(weightScales_.size());
    for (std::size_t k = 0; k < scales.size(); ++k) scales[k] = inputScale * weightScales_[k];
    return scales;
  }

  // `y` (rows × outputs exact sums) times each output's scale, plus the bias, times the
  // factor, plus the residual: the steps of the matrix library's product, in its order.
  void finishPerOutput(at::Tensor& y, const std::vector<float>& scales, std::optional<double> factor,
                       const at::Tensor& residual) const {
    float* result = y.data_ptr<float>();
    const float* bias = bias_.defined() ? bias_.data_ptr<float>() : nullptr;
    const float* added = residual.defined() ? residual.data_ptr<float>() : nullptr;
    const float factorValue = factor ? static_cast<float>(*factor) : 1.0f;
    const std::int64_t rows = y.numel() / outputs_;
    for (std::int64_t row = 0; row < rows; ++row) {
      float* out = result + row * outputs_;
      for (std::int64_t o = 0; o < outputs_; ++o) {
        float value = out[o] * scales[static_cast<std::size_t>(o)];
        if (bias) value += bias[o];
        if (factor) value *= factorValue;
        if (added) value += added[row * outputs_ + o];
        out[o] = value;
      }
    }
  }

  // The quantization of `x` (dense), its levels written to `levels`.
  DynamicQuantization quantizeInput(const at::Tensor& x, std::uint8_t* levels) const {
    const auto [low, high] = rangeOf(x.data_ptr<float>(), x.numel());
    const DynamicQuantization quantization = DynamicQuantization::forRange(low, high, reduceRange_);
    quantize(x.data_ptr<float>(), x.numel(), 1.0f / quantization.scale, quantization.zeroPoint, levels);
    return quantization;
  }

  ProductShape shapeFor(std::int64_t rows) const {
    ProductShape shape{rows, inputs_, outputs_, bias_.defined()};
    shape.scalePerOutput = weightScales_.size() > 1;
    return shape;
  }

  // `plain` (each output's weights side by side) in `to`'s layout: by our packing where it
  // writes that layout, else by the library's reorder.
  void layOut(const dnnl::memory& plain, const dnnl::memory& to) const {
    if (!packInt8Blocked(static_cast<const std::int8_t*>(plain.get_data_handle()), inputs_, outputs_, to))
      reorder(plain, to);
  }

  static void reorder(const dnnl::memory& from, const dnnl::memory& to) {
    Kernel::of<dnnl::reorder>(dnnl::reorder::primitive_desc(from, to, withCallScratchpad()))
        .run({{DNNL_ARG_FROM, from}, {DNNL_ARG_TO, to}});
  }

  // The weights in the layout a kernel wants. Kernels for few rows and for many can want
  // different ones; a new one is made through the plain layout, since the library does not
  // convert between two layouts that carry their zero-point sums.
  dnnl::memory weightsIn(const dnnl::memory::desc& layout) {
    const std::lock_guard lock(mutex_);
    for (const dnnl::memory& weights : weights_) {
      if (weights.get_desc() == layout) return weights;
    }
    dnnl::memory plain({{inputs_, outputs_}, DataType::s8, Layout::ba}, cpuEngine());
    reorder(weights_.front(), plain);
    dnnl::memory weights(layout, cpuEngine());
    layOut(plain, weights);
    weights_.push_back(weights);
    return weights;
  }

  std::int64_t inputs_;
  std::int64_t outputs_;
  std::vector<float> weightScales_;  // one, or one for each output
  bool reduceRange_;
  at::Tensor bias_;
  // The weights as the layer gave them (each output's side by side), where the library's
  // kernels take them so.
  const std::int8_t* plainWeights_ = nullptr;
  // The weights made at load, where they lie as our kernel for a few rows on byte dot
  // products reads them.
  std::optional<Int8BlockedWeights> blockedWeights_;
  std::once_flag outputSumsMade_;
  std::vector<std::int32_t> outputSums_;  // each output's weights summed, for that kernel
  at::Tensor storedWeights_;              // the weights the first layout lies in, where it is theirs
  std::mutex mutex_;
  std::vector<dnnl::memory> weights_;  // one per layout asked for, the first made at load
};

at::Tensor int8Linear(const at::Tensor& input, const c10::intrusive_ptr<Int8Linear>& layer) {
  return layer->forward(input);
}

at::Tensor int8LinearAdd(const at::Tensor& input, const c10::intrusive_ptr<Int8Linear>& layer, double factor,
                         const at::Tensor& residual) {
  return layer->forwardAdding(input, factor, residual);
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.class_<Int8Linear>("Int8Linear");
  library.def("int8_linear(Tensor input, __torch__.torch.classes.quedra.Int8Linear layer) -> Tensor",
              &int8Linear);
  library.def(
      "int8_linear_add(Tensor input, __torch__.torch.classes.quedra.Int8Linear layer, float factor, "
      "Tensor residual) -> Tensor",
      &int8LinearAdd);
}

// The layer `node` computes, when it is a dynamically quantized one this kernel can take.
c10::intrusive_ptr<Int8Linear> int8LayerOf(const torch::jit::Node& node) {
  static const c10::Symbol dynamicLinear = c10::Symbol::fromQualString("quantized::linear_dynamic");
  if (node.kind() != dynamicLinear || node.inputs().size() != 3) return {};
  const std::optional<c10::IValue> packed = constantOf(node.input(1));
  const std::optional<c10::IValue> reduceRange = constantOf(node.input(2));
  if (!packed || !reduceRange || !reduceRange->isBool()) return {};
  try {
    return Int8Linear::fromPacked(*packed, reduceRange->toBool());
  } catch (const std::exception&) {
    return {};  // not one this kernel can take: the tensor library's stays
  }
}

// Stored weights freed before their blocks go back to the system together.
constexpr std::int64_t kTrimEvery = std::int64_t{32} << 20;

int replaceLayers(torch::jit::Graph& graph) {
  int replaced = 0;
  std::int64_t untrimmed = 0;
  forEachNode(*graph.block(), [&](torch::jit::Node& node) {
    c10::intrusive_ptr<Int8Linear> layer = int8LayerOf(node);
    if (!layer) return;
    untrimmed += layer->releasedBytes();
    torch::jit::Node* packed = node.input(1)->node();
    replaceWithCall(graph, node, "quedra::int8_linear",
                    {node.input(0), constantBefore(graph, node, c10::IValue(std::move(layer)))});
    // The packed weights go now (their constant comes before its use), so a model never
    // holds both forms of more than a few layers. Their blocks go back to the system every
    // few megabytes: the next layer's kernel form is a little larger than this layer's
    // stored form, so the C library would not reuse the hole, and the Parakeet encoder's
    // load held its 400 MB of stored weights beside the new ones until it ended. Given
    // back after every layer instead, its 217 layers spent half a second in the trims and
    // in faulting the returned pages in again.
    destroyIfUnusedConstant(*packed);
    if (untrimmed >= kTrimEvery) {
      ::malloc_trim(0);
      untrimmed = 0;
    }
    ++replaced;
  });
  if (untrimmed > 0) ::malloc_trim(0);
  return replaced;
}

// `value` itself, or the value it was converted from by a `to` that converts nothing (to
// the element type of a float layer's input, without a copy), when `value` is that
// conversion's only use.
torch::jit::Value* throughSameTypeConversion(torch::jit::Value* value) {
  static const c10::Symbol to = c10::Symbol::fromQualString("aten::to");
  static const c10::Symbol dtypeOf = c10::Symbol::fromQualString("prim::dtype");
  torch::jit::Node* node = value->node();
  // Its fourth input says whether it copies.
  if (node->kind() != to || node->inputs().size() != 5 || !isConstant(node->input(3), 0)) return value;
  torch::jit::Value* converted = node->input(0);
  const torch::jit::Node* type = node->input(1)->node();
  // Our layers take float input only and give float output.
  const bool toInputType = type->kind() == dtypeOf && converted->node()->inputs().size() == 2 &&
                           type->input() == converted->node()->input(0);
  const std::optional<c10::IValue> constantType = constantOf(node->input(1));
  const bool toFloat =
      constantType && constantType->isInt() && constantType->toInt() == static_cast<std::int64_t>(at::kFloat);
  const std::optional<c10::IValue> format = constantOf(node->input(4));
  if ((!toInputType && !toFloat) || !format || !format->isNone() || converted->uses().size() != 1)
    return value;
  return converted;
}

// A layer's result that `term` is, possibly times a constant, with nothing else using it.
struct ScaledLayer {
  torch::jit::Node* layer = nullptr;
  double factor = 1.0;
};

std::optional<ScaledLayer> scaledLayerOf(torch::jit::Value* term) {
  static const c10::Symbol mul = c10::Symbol::fromQualString("aten::mul");
  static const c10::Symbol int8Linear = c10::Symbol::fromQualString("quedra::int8_linear");
  if (term->uses().size() != 1) return std::nullopt;
  ScaledLayer found;
  torch::jit::Value* product = term;
  if (term->node()->kind() == mul && term->node()->inputs().size() == 2) {
    const std::optional<c10::IValue> factor = constantOf(term->node()->input(1));
    if (!factor || !(factor->isDouble() || factor->isInt())) return std::nullopt;
    found.factor = factor->isDouble() ? factor->toDouble() : static_cast<double>(factor->toInt());
    product = term->node()->input(0);
    if (product->uses().size() != 1) return std::nullopt;
  }
  product = throughSameTypeConversion(product);
  if (product->node()->kind() != int8Linear || product->uses().size() != 1) return std::nullopt;
  found.layer = product->node();
  return found;
}

// Each `residual + layer(x)` and `residual + factor * layer(x)` (either order) becomes one
// int8 product that adds on its way out.
int fuseResidualAdds(torch::jit::Graph& graph) {
  return fuseEachSum(graph,
                     [&](torch::jit::Node& node, torch::jit::Value* term, torch::jit::Value* residual) {
                       const std::optional<ScaledLayer> scaled = scaledLayerOf(term);
                       if (!scaled) return false;
                       torch::jit::Node* layer = scaled->layer;
                       replaceWithCall(graph, node, "quedra::int8_linear_add",
                                       {layer->input(0), layer->input(1),
                                        constantBefore(graph, node, c10::IValue(scaled->factor)), residual});
                       // The steps between the layer and the sum, then the layer: each unused now.
                       for (torch::jit::Node* step = term->node(); step != layer;) {
                         torch::jit::Node* before = step->input(0)->node();
                         step->destroy();
                         step = before;
                       }
                       layer->destroy();
                       return true;
                     });
}

// Each `to` left that converts a layer's result to the type it has already (the converter's
// layers convert theirs to their input's) goes: it converts nothing, and the graph's
// interpreter spent a call on it and on asking the input's type, 36 calls in a Whisper base
// decoding step.
void dropSameTypeConversions(torch::jit::Graph& graph) {
  static const c10::Symbol to = c10::Symbol::fromQualString("aten::to");
  static const c10::Symbol int8Linear = c10::Symbol::fromQualString("quedra::int8_linear");
  std::vector<torch::jit::Node*> conversions;
  forEachNode(*graph.block(), [&](torch::jit::Node& node) {
    if (node.kind() != to) return;
    const torch::jit::Value* converted = throughSameTypeConversion(node.output());
    if (converted != node.output() && converted->node()->kind() == int8Linear) conversions.push_back(&node);
  });
  for (torch::jit::Node* conversion : conversions) {
    conversion->output()->replaceAllUsesWith(conversion->input(0));
    conversion->destroy();
  }
}

}  // namespace

bool int8LayersScaleEachRow(std::int64_t inputs, std::int64_t outputs) {
  ProductShape shape{1, inputs, outputs};
  return runsRowScaled(int8Products().get(shape)->description.weights_desc(), inputs, outputs);
}

int useInt8LinearKernels(torch::jit::Graph& graph) {
  const int replaced = replaceLayers(graph);
  if (replaced > 0) {
    fuseResidualAdds(graph);
    dropSameTypeConversions(graph);
    torch::jit::EliminateDeadCode(graph.block());
  }
  return replaced;
}

}  // namespace platform::detail
