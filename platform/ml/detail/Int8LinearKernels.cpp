#include "platform/ml/detail/Int8LinearKernels.hpp"

#include <ATen/ATen.h>
#include <omp.h>
#include <torch/csrc/jit/ir/constants.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/csrc/jit/passes/dead_code_elimination.h>
#include <torch/custom_class.h>
#include <torch/library.h>

#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/ml/detail/DynamicQuantization.hpp"
#include "platform/ml/detail/MatrixLibrary.hpp"

namespace platform::detail {
namespace {

using DataType = dnnl::memory::data_type;
using Layout = dnnl::memory::format_tag;

// One matrix product: `rows` × `inputs` unsigned 8-bit values times `inputs` × `outputs`
// signed ones, into floats, on `threads` threads, then `silu` (x · sigmoid(x)) when asked.
struct ProductShape {
  std::int64_t rows = 0;
  std::int64_t inputs = 0;
  std::int64_t outputs = 0;
  bool bias = false;
  bool silu = false;
  int threads = 1;

  auto operator<=>(const ProductShape&) const = default;
};

// A kernel for one shape. The input's zero point and the product's scale (input scale times
// weight scale) come with each call, so every layer of that shape shares the kernel.
struct Product {
  dnnl::matmul::primitive_desc description;
  dnnl::matmul primitive;

  explicit Product(const ProductShape& shape) : description(describe(shape)), primitive(description) {}

  static dnnl::matmul::primitive_desc describe(const ProductShape& shape) {
    const dnnl::memory::desc source({shape.rows, shape.inputs}, DataType::u8, Layout::ab);
    const dnnl::memory::desc weights({shape.inputs, shape.outputs}, DataType::s8, Layout::any);
    const dnnl::memory::desc result({shape.rows, shape.outputs}, DataType::f32, Layout::ab);
    dnnl::primitive_attr attributes;
    attributes.set_zero_points(DNNL_ARG_SRC, 0, {DNNL_RUNTIME_S32_VAL});
    // A scale given at run time in the attributes would take the slow kernel; as a factor
    // after the product it does not.
    dnnl::post_ops after;
    after.append_binary(dnnl::algorithm::binary_mul, dnnl::memory::desc({1, 1}, DataType::f32, Layout::ab));
    if (shape.bias) {
      after.append_binary(dnnl::algorithm::binary_add,
                          dnnl::memory::desc({1, shape.outputs}, DataType::f32, Layout::ab));
    }
    if (shape.silu) after.append_eltwise(1.0f, dnnl::algorithm::eltwise_swish, 1.0f, 0.0f);
    attributes.set_post_ops(after);
    return {dnnl::matmul::desc(source, weights, result), attributes, cpuEngine()};
  }
};

// Turns `rows` × `inputs` floats into unsigned 8-bit values, with the scale and zero point
// given at each call (the tensor library's own quantizing runs on one thread).
struct Quantizer {
  dnnl::reorder primitive;

  explicit Quantizer(const ProductShape& shape) : primitive(describe(shape)) {}

  static dnnl::reorder::primitive_desc describe(const ProductShape& shape) {
    dnnl::primitive_attr attributes;
    attributes.set_output_scales(0, {DNNL_RUNTIME_F32_VAL});
    attributes.set_zero_points(DNNL_ARG_DST, 0, {DNNL_RUNTIME_S32_VAL});
    return {cpuEngine(), dnnl::memory::desc({shape.rows, shape.inputs}, DataType::f32, Layout::ab),
            cpuEngine(), dnnl::memory::desc({shape.rows, shape.inputs}, DataType::u8, Layout::ab),
            attributes};
  }
};

constexpr std::size_t kKernelsKept = 256;

KernelCache<ProductShape, Product>& products() {
  static KernelCache<ProductShape, Product> cache(kKernelsKept);
  return cache;
}

KernelCache<ProductShape, Quantizer>& quantizers() {
  static KernelCache<ProductShape, Quantizer> cache(kKernelsKept);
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
    const dnnl::memory::desc layout = products().get(shapeFor(1, false))->description.weights_desc();
    dnnl::memory plain({{inputs_, outputs_}, DataType::s8, Layout::ba}, cpuEngine(), weight.data_ptr());
    dnnl::memory weights(layout, cpuEngine());
    reorder(plain, weights);
    weights_.push_back(weights);
  }

  // The layer's output, passed through `silu` when asked: one pass over it fewer.
  at::Tensor forward(const at::Tensor& input, bool silu) {
    TORCH_CHECK(input.scalar_type() == at::kFloat, "An int8 linear layer takes float input");
    TORCH_CHECK(input.dim() >= 1 && input.size(-1) == inputs_, "An int8 linear layer takes rows of ", inputs_,
                " values");
    const at::Tensor x = input.contiguous();
    std::vector<std::int64_t> outputShape = x.sizes().vec();
    outputShape.back() = outputs_;
    at::Tensor y = at::empty(outputShape, x.options());
    const std::int64_t rows = x.numel() / inputs_;
    if (rows == 0) return y;

    const auto [low, high] = at::aminmax(x);
    const DynamicQuantization quantization =
        DynamicQuantization::forRange(low.item<float>(), high.item<float>(), reduceRange_);
    float inverseScale = 1.0f / quantization.scale;
    std::int32_t zeroPoint = quantization.zeroPoint;
    const dnnl::memory quantized({{rows, inputs_}, DataType::u8, Layout::ab}, cpuEngine());
    dnnl::stream stream(cpuEngine());
    {
      dnnl::memory source({{rows, inputs_}, DataType::f32, Layout::ab}, cpuEngine(), x.data_ptr());
      quantizers()
          .get(shapeFor(rows, false))
          ->primitive.execute(stream,
                              {{DNNL_ARG_FROM, source},
                               {DNNL_ARG_TO, quantized},
                               {DNNL_ARG_ATTR_OUTPUT_SCALES,
                                dnnl::memory({{1}, DataType::f32, Layout::x}, cpuEngine(), &inverseScale)},
                               {DNNL_ARG_ATTR_ZERO_POINTS | DNNL_ARG_DST,
                                dnnl::memory({{1}, DataType::s32, Layout::x}, cpuEngine(), &zeroPoint)}});
    }
    float scale = quantization.scale * weightScale_;

    const std::shared_ptr<const Product> product = products().get(shapeFor(rows, silu));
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
    product->primitive.execute(stream, arguments);
    stream.wait();
    return y;
  }

 private:
  ProductShape shapeFor(std::int64_t rows, bool silu) const {
    return {rows, inputs_, outputs_, bias_.defined(), silu, omp_get_max_threads()};
  }

  static void reorder(dnnl::memory& from, dnnl::memory& to) {
    dnnl::stream stream(cpuEngine());
    dnnl::reorder(from, to).execute(stream, from, to);
    stream.wait();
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
  return layer->forward(input, false);
}

at::Tensor int8LinearSilu(const at::Tensor& input, const c10::intrusive_ptr<Int8Linear>& layer) {
  return layer->forward(input, true);
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.class_<Int8Linear>("Int8Linear");
  library.def("int8_linear(Tensor input, __torch__.torch.classes.quedra.Int8Linear layer) -> Tensor",
              &int8Linear);
  library.def("int8_linear_silu(Tensor input, __torch__.torch.classes.quedra.Int8Linear layer) -> Tensor",
              &int8LinearSilu);
}

int replaceIn(torch::jit::Block& block, torch::jit::Graph& graph) {
  static const c10::Symbol dynamicLinear = c10::Symbol::fromQualString("quantized::linear_dynamic");
  static const c10::Symbol ours = c10::Symbol::fromQualString("quedra::int8_linear");
  int replaced = 0;
  for (auto it = block.nodes().begin(); it != block.nodes().end();) {
    torch::jit::Node* node = *it;
    ++it;
    for (torch::jit::Block* inner : node->blocks()) replaced += replaceIn(*inner, graph);
    if (node->kind() != dynamicLinear || node->inputs().size() != 3) continue;
    const std::optional<c10::IValue> packed = torch::jit::toIValue(node->input(1));
    const std::optional<c10::IValue> reduceRange = torch::jit::toIValue(node->input(2));
    if (!packed || !reduceRange || !reduceRange->isBool()) continue;
    c10::intrusive_ptr<Int8Linear> layer;
    try {
      layer = Int8Linear::fromPacked(*packed, reduceRange->toBool());
    } catch (const std::exception&) {
      continue;  // not one this kernel can take: the tensor library's stays
    }
    if (!layer) continue;

    const torch::jit::WithInsertPoint here(node);
    torch::jit::Value* constant = graph.insertConstant(c10::IValue(std::move(layer)));
    torch::jit::Value* output = graph.insert(ours, {node->input(0), constant});
    node->output()->replaceAllUsesWith(output);
    torch::jit::Node* packedNode = node->input(1)->node();
    node->destroy();
    // The packed weights go now, so a model never holds both forms of more than one layer.
    const bool visitedNext = it != block.nodes().end() && *it == packedNode;
    if (packedNode->kind() == c10::prim::Constant && !packedNode->hasUses() && !visitedNext) {
      packedNode->destroy();
    }
    ++replaced;
  }
  return replaced;
}

// `silu(int8_linear(x))` where nothing else reads the product becomes one call.
void fuseSiluIn(torch::jit::Block& block, torch::jit::Graph& graph) {
  static const c10::Symbol silu = c10::Symbol::fromQualString("aten::silu");
  static const c10::Symbol linear = c10::Symbol::fromQualString("quedra::int8_linear");
  static const c10::Symbol fused = c10::Symbol::fromQualString("quedra::int8_linear_silu");
  for (auto it = block.nodes().begin(); it != block.nodes().end();) {
    torch::jit::Node* node = *it;
    ++it;
    for (torch::jit::Block* inner : node->blocks()) fuseSiluIn(*inner, graph);
    if (node->kind() != silu || node->inputs().size() != 1) continue;
    torch::jit::Node* product = node->input(0)->node();
    if (product->kind() != linear || product->output()->uses().size() != 1) continue;
    const torch::jit::WithInsertPoint here(node);
    torch::jit::Value* output = graph.insert(fused, {product->input(0), product->input(1)});
    node->output()->replaceAllUsesWith(output);
    node->destroy();
    product->destroy();
  }
}

}  // namespace

int useInt8LinearKernels(torch::jit::Graph& graph) {
  const int replaced = replaceIn(*graph.block(), graph);
  if (replaced > 0) {
    fuseSiluIn(*graph.block(), graph);
    torch::jit::EliminateDeadCode(graph.block());
  }
  return replaced;
}

}  // namespace platform::detail
