#include "platform/ml/detail/Int8LinearKernels.hpp"

#include <ATen/ATen.h>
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
#include "platform/ml/detail/MatrixLibrary.hpp"

namespace platform::detail {
namespace {

using DataType = dnnl::memory::data_type;
using Layout = dnnl::memory::format_tag;

// One matrix product: `rows` × `inputs` unsigned 8-bit values times `inputs` × `outputs`
// signed ones, into floats. (Quantizing reads only `rows` and `inputs`.)
struct ProductShape {
  std::int64_t rows = 0;
  std::int64_t inputs = 0;
  std::int64_t outputs = 0;
  bool bias = false;

  auto operator<=>(const ProductShape&) const = default;
};

// A kernel for one shape. The input's zero point and the product's scale (input scale times
// weight scale) come with each call, so every layer of that shape shares the kernel.
struct Product {
  dnnl::matmul::primitive_desc description;
  Kernel kernel;

  explicit Product(const ProductShape& shape)
      : description(describe(shape)), kernel(Kernel::of<dnnl::matmul>(description)) {}

  static dnnl::matmul::primitive_desc describe(const ProductShape& shape) {
    const dnnl::memory::desc source({shape.rows, shape.inputs}, DataType::u8, Layout::ab);
    const dnnl::memory::desc weights({shape.inputs, shape.outputs}, DataType::s8, Layout::any);
    const dnnl::memory::desc result({shape.rows, shape.outputs}, DataType::f32, Layout::ab);
    dnnl::primitive_attr attributes = withCallScratchpad();
    attributes.set_zero_points(DNNL_ARG_SRC, 0, {DNNL_RUNTIME_S32_VAL});
    // A scale given at run time in the attributes would take the slow kernel; as a factor
    // after the product it does not.
    dnnl::post_ops after;
    after.append_binary(dnnl::algorithm::binary_mul, dnnl::memory::desc({1, 1}, DataType::f32, Layout::ab));
    if (shape.bias) {
      after.append_binary(dnnl::algorithm::binary_add,
                          dnnl::memory::desc({1, shape.outputs}, DataType::f32, Layout::ab));
    }
    attributes.set_post_ops(after);
    return {dnnl::matmul::desc(source, weights, result), attributes, cpuEngine()};
  }
};

// Turns `rows` × `inputs` floats into unsigned 8-bit values, with the scale and zero point
// given at each call (the tensor library's own quantizing runs on one thread).
struct Quantizer {
  Kernel kernel;

  explicit Quantizer(const ProductShape& shape) : kernel(Kernel::of<dnnl::reorder>(describe(shape))) {}

  static dnnl::reorder::primitive_desc describe(const ProductShape& shape) {
    dnnl::primitive_attr attributes = withCallScratchpad();
    attributes.set_output_scales(0, {DNNL_RUNTIME_F32_VAL});
    attributes.set_zero_points(DNNL_ARG_DST, 0, {DNNL_RUNTIME_S32_VAL});
    return {cpuEngine(), dnnl::memory::desc({shape.rows, shape.inputs}, DataType::f32, Layout::ab),
            cpuEngine(), dnnl::memory::desc({shape.rows, shape.inputs}, DataType::u8, Layout::ab),
            attributes};
  }
};

// Inputs up to this many values (a decoding step's few rows) are measured and quantized on
// the calling thread: spreading a few thousand values over the operator threads costs more
// in the threads' barrier than the work itself.
constexpr std::int64_t kFewValues = 16384;

// The smallest and largest of `count` values; a NaN as the smallest when any is one.
std::pair<float, float> rangeOf(const float* values, std::int64_t count) {
  float low = values[0];
  float high = values[0];
  bool nan = false;
  for (std::int64_t i = 0; i < count; ++i) {
    const float v = values[i];
    low = v < low ? v : low;
    high = v > high ? v : high;
    nan |= v != v;
  }
  if (nan) low = std::numeric_limits<float>::quiet_NaN();
  return {low, high};
}

std::pair<float, float> rangeOf(const at::Tensor& x) {
  const auto [low, high] = at::aminmax(x);
  return {low.item<float>(), high.item<float>()};
}

// As the quantizing kernel does: the value scaled, moved by the zero point, rounded to the
// nearest level (ties to even) and held within 0..255.
void quantize(const float* values, std::int64_t count, float inverseScale, std::int32_t zeroPoint,
              std::uint8_t* out) {
  const auto zero = static_cast<float>(zeroPoint);
  for (std::int64_t i = 0; i < count; ++i) {
    const float level = std::nearbyint(values[i] * inverseScale + zero);
    out[i] = static_cast<std::uint8_t>(std::clamp(level, 0.0f, 255.0f));
  }
}

KernelCache<ProductShape, Product>& int8Products() {
  static KernelCache<ProductShape, Product> cache;
  return cache;
}

KernelCache<ProductShape, Quantizer>& quantizers() {
  static KernelCache<ProductShape, Quantizer> cache;
  return cache;
}

// One layer: its int8 weights in the kernels' layout, their scale, and the float bias.
class Int8Linear : public torch::CustomClassHolder {
 public:
  // The layer of a packed dynamically quantized linear layer; none when its weights are not
  // per-tensor symmetric int8.
  static c10::intrusive_ptr<Int8Linear> fromPacked(const c10::IValue& packed, bool reduceRange) {
    static const c10::OperatorHandle unpack =
        c10::Dispatcher::singleton().findSchemaOrThrow("quantized::linear_unpack", "");
    torch::jit::Stack stack{packed};
    unpack.callBoxed(&stack);
    const at::Tensor weight = stack.at(0).toTensor();
    if (weight.scalar_type() != at::kQInt8 || weight.qscheme() != at::kPerTensorAffine ||
        weight.q_zero_point() != 0 || weight.dim() != 2) {
      return {};
    }
    std::optional<at::Tensor> bias;
    if (stack.at(1).isTensor()) bias = stack.at(1).toTensor();
    return c10::make_intrusive<Int8Linear>(weight.int_repr().contiguous(), weight.q_scale(), bias,
                                           reduceRange);
  }

  // `weight`: int8, outputs × inputs.
  Int8Linear(const at::Tensor& weight, double scale, const std::optional<at::Tensor>& bias, bool reduceRange)
      : inputs_(weight.size(1)),
        outputs_(weight.size(0)),
        weightScale_(static_cast<float>(scale)),
        reduceRange_(reduceRange) {
    if (bias) bias_ = bias->to(at::kFloat).contiguous().reshape({1, outputs_});
    // Every row count wants the same layout on the processors seen; another one gets a copy.
    const dnnl::memory::desc layout = int8Products().get(shapeFor(1))->description.weights_desc();
    dnnl::memory plain({{inputs_, outputs_}, DataType::s8, Layout::ba}, cpuEngine(), weight.data_ptr());
    dnnl::memory weights(layout, cpuEngine());
    reorder(plain, weights);
    weights_.push_back(weights);
  }

  at::Tensor forward(const at::Tensor& input) {
    TORCH_CHECK(input.scalar_type() == at::kFloat, "An int8 linear layer takes float input");
    TORCH_CHECK(input.dim() >= 1 && input.size(-1) == inputs_, "An int8 linear layer takes rows of ", inputs_,
                " values");
    const at::Tensor x = input.contiguous();
    std::vector<std::int64_t> outputShape = x.sizes().vec();
    outputShape.back() = outputs_;
    at::Tensor y = at::empty(outputShape, x.options());
    const std::int64_t rows = x.numel() / inputs_;
    if (rows == 0) return y;

    const std::int64_t count = rows * inputs_;
    const bool few = count <= kFewValues;
    const auto [low, high] = few ? rangeOf(x.data_ptr<float>(), count) : rangeOf(x);
    const DynamicQuantization quantization = DynamicQuantization::forRange(low, high, reduceRange_);
    float inverseScale = 1.0f / quantization.scale;
    std::int32_t zeroPoint = quantization.zeroPoint;
    const dnnl::memory quantized({{rows, inputs_}, DataType::u8, Layout::ab}, cpuEngine());
    if (few) {
      quantize(x.data_ptr<float>(), count, inverseScale, zeroPoint,
               static_cast<std::uint8_t*>(quantized.get_data_handle()));
    } else {
      quantizers()
          .get({rows, inputs_})  // one quantizer for every layer these rows go into
          ->kernel.run({{DNNL_ARG_FROM, dnnl::memory({{rows, inputs_}, DataType::f32, Layout::ab},
                                                     cpuEngine(), x.data_ptr())},
                        {DNNL_ARG_TO, quantized},
                        {DNNL_ARG_ATTR_OUTPUT_SCALES,
                         dnnl::memory({{1}, DataType::f32, Layout::x}, cpuEngine(), &inverseScale)},
                        {DNNL_ARG_ATTR_ZERO_POINTS | DNNL_ARG_DST,
                         dnnl::memory({{1}, DataType::s32, Layout::x}, cpuEngine(), &zeroPoint)}});
    }
    float scale = quantization.scale * weightScale_;

    const std::shared_ptr<const Product> product = int8Products().get(shapeFor(rows));
    std::unordered_map<int, dnnl::memory> arguments{
        {DNNL_ARG_SRC, quantized},
        {DNNL_ARG_WEIGHTS, weightsIn(product->description.weights_desc())},
        {DNNL_ARG_DST,
         dnnl::memory({{rows, outputs_}, DataType::f32, Layout::ab}, cpuEngine(), y.data_ptr())},
        {DNNL_ARG_ATTR_ZERO_POINTS | DNNL_ARG_SRC,
         dnnl::memory({{1}, DataType::s32, Layout::x}, cpuEngine(), &zeroPoint)},
        {DNNL_ARG_ATTR_MULTIPLE_POST_OP(0) | DNNL_ARG_SRC_1,
         dnnl::memory({{1, 1}, DataType::f32, Layout::ab}, cpuEngine(), &scale)},
    };
    if (bias_.defined()) {
      arguments.emplace(
          DNNL_ARG_ATTR_MULTIPLE_POST_OP(1) | DNNL_ARG_SRC_1,
          dnnl::memory({{1, outputs_}, DataType::f32, Layout::ab}, cpuEngine(), bias_.data_ptr()));
    }
    product->kernel.run(std::move(arguments));
    return y;
  }

 private:
  ProductShape shapeFor(std::int64_t rows) const { return {rows, inputs_, outputs_, bias_.defined()}; }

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
    reorder(plain, weights);
    weights_.push_back(weights);
    return weights;
  }

  std::int64_t inputs_;
  std::int64_t outputs_;
  float weightScale_;
  bool reduceRange_;
  at::Tensor bias_;
  std::mutex mutex_;
  std::vector<dnnl::memory> weights_;  // one per layout asked for, the first made at load
};

at::Tensor int8Linear(const at::Tensor& input, const c10::intrusive_ptr<Int8Linear>& layer) {
  return layer->forward(input);
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.class_<Int8Linear>("Int8Linear");
  library.def("int8_linear(Tensor input, __torch__.torch.classes.quedra.Int8Linear layer) -> Tensor",
              &int8Linear);
}

// The layer `node` computes, when it is a dynamically quantized one this kernel can take.
c10::intrusive_ptr<Int8Linear> int8LayerOf(const torch::jit::Node& node) {
  static const c10::Symbol dynamicLinear = c10::Symbol::fromQualString("quantized::linear_dynamic");
  if (node.kind() != dynamicLinear || node.inputs().size() != 3) return {};
  const std::optional<c10::IValue> packed = torch::jit::toIValue(node.input(1));
  const std::optional<c10::IValue> reduceRange = torch::jit::toIValue(node.input(2));
  if (!packed || !reduceRange || !reduceRange->isBool()) return {};
  try {
    return Int8Linear::fromPacked(*packed, reduceRange->toBool());
  } catch (const std::exception&) {
    return {};  // not one this kernel can take: the tensor library's stays
  }
}

int replaceLayers(torch::jit::Graph& graph) {
  int replaced = 0;
  forEachNode(*graph.block(), [&](torch::jit::Node& node) {
    c10::intrusive_ptr<Int8Linear> layer = int8LayerOf(node);
    if (!layer) return;
    torch::jit::Node* packed = node.input(1)->node();
    replaceWithCall(graph, node, "quedra::int8_linear",
                    {node.input(0), constantBefore(graph, node, c10::IValue(std::move(layer)))});
    // The packed weights go now (their constant comes before its use), so a model never
    // holds both forms of more than one layer.
    if (packed->kind() == c10::prim::Constant && !packed->hasUses()) packed->destroy();
    ++replaced;
  });
  return replaced;
}

}  // namespace

int useInt8LinearKernels(torch::jit::Graph& graph) {
  const int replaced = replaceLayers(graph);
  if (replaced > 0) torch::jit::EliminateDeadCode(graph.block());
  return replaced;
}

}  // namespace platform::detail
