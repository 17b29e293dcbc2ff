/*
 * Runs two-dimensional bfloat16 convolutions as operators that a TorchScript graph calls with a
 * constant holding the weights. The constant is built once by channelsLastConvolution. Each call
 * then brings its input to channels-last bfloat16 and either hands it to the Winograd path or
 * looks up a oneDNN kernel by the full shape of the call. Kernels live in one cache shared by all
 * the convolutions of the process and carry no weights, whereas each convolution keeps its own
 * weights and reorders them under a lock when a kernel wants another layout. A residual is placed
 * in the result's memory before the kernel runs, since the kernel adds to what it finds there.
 */
#include "platform/ml/detail/ChannelsLastConvolution.hpp"

#include <ATen/ATen.h>
#include <torch/custom_class.h>
#include <torch/library.h>

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/ml/detail/MatrixLibrary.hpp"
#include "platform/ml/detail/WinogradConvolution.hpp"

namespace platform::detail {
namespace {

using DataType = dnnl::memory::data_type;
using Layout = dnnl::memory::format_tag;

// batch, inputs, rows, columns, outputs, kernel rows, kernel columns, the strides, paddings
// and dilations (rows then columns), then bias, residual and relu as 0 or 1.
using ConvolutionShape = std::array<std::int64_t, 16>;

// Reads a (rows, columns) pair starting at entry `first`: 7 for the strides, 9 for the paddings,
// 11 for the dilations.
dnnl::memory::dims dims(const ConvolutionShape& shape, std::size_t first) {
  return {shape[first], shape[first + 1]};
}

// The dilated kernel spans dilation * (kernel - 1) + 1 values and must fit in the padded length.
// For length 80, kernel 3, stride 2, padding 1 and dilation 1 this is (80 + 2 - 2 - 1) / 2 + 1 =
// 39 + 1 = 40, the division dropping the half step.
std::int64_t outputLength(std::int64_t length, std::int64_t kernel, std::int64_t stride, std::int64_t padding,
                          std::int64_t dilation) {
  return (length + 2 * padding - dilation * (kernel - 1) - 1) / stride + 1;
}

dnnl::memory::dims outputDims(const ConvolutionShape& s) {
  return {s[0], s[4], outputLength(s[2], s[5], s[7], s[9], s[11]),
          outputLength(s[3], s[6], s[8], s[10], s[12])};
}

// The kernel of one shape, in the weights' layout the library chooses for it.
struct ConvolutionKernel {
  // Declared before `kernel`, which is built from it: members are initialized in the order of
  // declaration.
  dnnl::convolution_forward::primitive_desc description;
  Kernel kernel;

  explicit ConvolutionKernel(const ConvolutionShape& shape)
      : description(describe(shape)), kernel(Kernel::of<dnnl::convolution_forward>(description)) {}

  static dnnl::convolution_forward::primitive_desc describe(const ConvolutionShape& s) {
    // Dimensions are given as batch, channels, rows, columns whatever the layout; the tag alone
    // says that channels lie innermost in memory. Source and result are pinned to it so that
    // tensors can be passed without a reorder, and only the weights are left to the library.
    const dnnl::memory::desc source({s[0], s[1], s[2], s[3]}, DataType::bf16, Layout::nhwc);
    const dnnl::memory::desc weights({s[4], s[1], s[5], s[6]}, DataType::bf16, Layout::any);
    const dnnl::memory::desc bias({s[4]}, DataType::f32, Layout::a);
    const dnnl::memory::desc result(outputDims(s), DataType::bf16, Layout::nhwc);
    // The library counts a dilation of 1 (adjacent taps) as 0.
    const dnnl::memory::dims dilation = {s[11] - 1, s[12] - 1};
    const auto kind = dnnl::prop_kind::forward_inference;
    const auto direct = dnnl::algorithm::convolution_direct;
    const auto convolution =
        s[13] != 0 ? dnnl::convolution_forward::desc(kind, direct, source, weights, bias, result, dims(s, 7),
                                                     dilation, dims(s, 9), dims(s, 9))
                   : dnnl::convolution_forward::desc(kind, direct, source, weights, result, dims(s, 7),
                                                     dilation, dims(s, 9), dims(s, 9));
    dnnl::post_ops after;
    // The order matters: the sum comes first, so the result is relu(convolution + residual). The
    // sum reads the destination, which must therefore hold the residual when the kernel starts.
    if (s[14] != 0) after.append_sum(1.0F);
    if (s[15] != 0) after.append_eltwise(1.0F, dnnl::algorithm::eltwise_relu, 0.0F, 0.0F);
    dnnl::primitive_attr attributes = withCallScratchpad();
    attributes.set_post_ops(after);
    return {convolution, attributes, cpuEngine()};
  }
};

// Built on first use and shared by every ChannelsLastConvolution, so two layers of equal shape and
// settings use the same kernel with different weights. Batch, rows and columns are part of the
// key, so a new input size asks for a new kernel.
KernelCache<ConvolutionShape, ConvolutionKernel>& convolutionKernels() {
  static KernelCache<ConvolutionShape, ConvolutionKernel> cache;
  return cache;
}

bool isPair(const std::vector<std::int64_t>& values) { return values.size() == 2; }

at::Tensor channelsLastBfloat16(const at::Tensor& x) {
  // Both are the tensor itself when it is already so.
  return x.to(at::kBFloat16).contiguous(at::MemoryFormat::ChannelsLast);
}

// Holds either winograd_ or forms_, never both. After construction only forms_ and packedOnce_
// change, both under mutex_, which lets forward be const.
class ChannelsLastConvolution : public torch::CustomClassHolder {
 public:
  // The body reads settings_, as the parameter has been moved from by then. The bias is made
  // contiguous float32 because its data pointer goes straight to a kernel described with a dense
  // f32 bias.
  ChannelsLastConvolution(const at::Tensor& weight, const at::Tensor& bias, ChannelsLastSettings settings)
      : settings_(std::move(settings)),
        sizes_(weight.sizes().vec()),
        bias_(bias.defined() ? bias.to(at::kFloat).contiguous() : at::Tensor()) {
    if (WinogradConvolution::takes(sizes_, settings_.stride, settings_.padding, settings_.dilation)) {
      winograd_.emplace(weight.to(at::kFloat), bias_);
      return;
    }
    // Contiguous means row-major in outputs, inputs, rows, columns, which is exactly `oihw`, so a
    // flat copy is enough. The copy gives the library's memory its own buffer, independent of the
    // tensor's lifetime.
    const at::Tensor plain = weight.to(at::kBFloat16).contiguous();
    dnnl::memory held(
        dnnl::memory::desc({sizes_[0], sizes_[1], sizes_[2], sizes_[3]}, DataType::bf16, Layout::oihw),
        cpuEngine());
    std::memcpy(held.get_data_handle(), plain.data_ptr(), plain.numel() * plain.element_size());
    forms_.push_back(std::move(held));
  }

  // Whether a sum is done follows from `residual` being non-null. The input may have any batch,
  // rows and columns, but its channels must match the weights.
  at::Tensor forward(const at::Tensor& input, const at::Tensor* residual) const {
    TORCH_CHECK(input.dim() == 4 && input.size(1) == sizes_[1], "A channels-last convolution of ", sizes_[1],
                " input channels was given a tensor of shape ", input.sizes());
    const at::Tensor x = channelsLastBfloat16(input);
    if (winograd_) {
      // Rows and columns stay those of the input, as for a 3×3 kernel with stride 1, padding 1 and
      // dilation 1: 80 + 2 - 2 = 80.
      const std::vector<std::int64_t> sizes = {x.size(0), sizes_[0], x.size(2), x.size(3)};
      at::Tensor result = residual != nullptr
                              ? startingFrom(*residual, sizes)
                              : at::empty(sizes, x.options().memory_format(at::MemoryFormat::ChannelsLast));
      winograd_->run(x, result, residual != nullptr, settings_.relu);
      return result;
    }
    // The entries must keep the order of ConvolutionShape, since describe and outputDims read them
    // by number.
    const ConvolutionShape shape = {x.size(0),
                                    x.size(1),
                                    x.size(2),
                                    x.size(3),
                                    sizes_[0],
                                    sizes_[2],
                                    sizes_[3],
                                    settings_.stride[0],
                                    settings_.stride[1],
                                    settings_.padding[0],
                                    settings_.padding[1],
                                    settings_.dilation[0],
                                    settings_.dilation[1],
                                    bias_.defined() ? 1 : 0,
                                    residual != nullptr ? 1 : 0,
                                    settings_.relu ? 1 : 0};
    const auto kernel = convolutionKernels().get(shape);
    const dnnl::memory::dims sizes = outputDims(shape);
    at::Tensor result = residual != nullptr
                            ? startingFrom(*residual, sizes)
                            : at::empty(sizes, x.options().memory_format(at::MemoryFormat::ChannelsLast));
    const auto& description = kernel->description;
    // These memories wrap the tensors' own buffers without copying, so `x` and `result` must
    // outlive the run.
    std::unordered_map<int, dnnl::memory> arguments = {
        {DNNL_ARG_SRC, dnnl::memory(description.src_desc(), cpuEngine(), x.data_ptr())},
        {DNNL_ARG_WEIGHTS, weightsIn(description.weights_desc())},
        {DNNL_ARG_DST, dnnl::memory(description.dst_desc(), cpuEngine(), result.data_ptr())}};
    if (bias_.defined())
      arguments.emplace(DNNL_ARG_BIAS, dnnl::memory(description.bias_desc(), cpuEngine(), bias_.data_ptr()));
    kernel->kernel.run(std::move(arguments));
    return result;
  }

 private:
  // The result's memory, holding the residual for the kernel to add to: the residual's own
  // when nothing else holds it (the graph gave up its last reference for this call), else a
  // copy, so that no other user ever sees the sum.
  static at::Tensor startingFrom(const at::Tensor& residual, const std::vector<std::int64_t>& sizes) {
    // Both counts are needed: a view is a separate tensor on the same storage, so it shows only in
    // the storage's count. Passing the residual by reference all the way from the operator keeps
    // its own count at 1.
    if (residual.scalar_type() == at::kBFloat16 && residual.sizes() == at::IntArrayRef(sizes) &&
        residual.is_contiguous(at::MemoryFormat::ChannelsLast) && residual.use_count() == 1 &&
        residual.storage().use_count() == 1 && residual.storage_offset() == 0) {
      return residual;
    }
    at::Tensor result = at::empty(
        sizes, residual.options().dtype(at::kBFloat16).memory_format(at::MemoryFormat::ChannelsLast));
    // Converts type and layout on the way, so a float32 residual ends up here as bfloat16.
    result.copy_(residual);
    return result;
  }

  // The weights in `layout`. They are held in the layout of the first call's kernel; a
  // kernel that reads another gets them reordered once and kept.
  dnnl::memory weightsIn(const dnnl::memory::desc& layout) const {
    // Held through the reorder, so that simultaneous first calls pack the weights once. The
    // returned memory is a shared handle, which stays valid if forms_ is cleared or grows
    // afterwards.
    const std::lock_guard lock(mutex_);
    for (const dnnl::memory& form : forms_)
      if (form.get_desc() == layout) return form;
    dnnl::memory packed(layout, cpuEngine());
    // The source is the plain form at first and the first packed form later. forms_ is never empty
    // here: it is cleared only after this reorder has read it, and refilled at once.
    Kernel::of<dnnl::reorder>(dnnl::reorder::primitive_desc(forms_.front(), packed, withCallScratchpad()))
        .run({{DNNL_ARG_FROM, forms_.front()}, {DNNL_ARG_TO, packed}});
    // The plain form was kept only to be reordered from.
    if (!packedOnce_) forms_.clear();
    packedOnce_ = true;
    forms_.push_back(packed);
    return packed;
  }

  ChannelsLastSettings settings_;
  std::vector<std::int64_t> sizes_;  // outputs, inputs, kernel rows, kernel columns
  at::Tensor bias_;                  // float32, or undefined
  mutable std::mutex mutex_;
  // Empty when winograd_ is set; otherwise at least one form.
  mutable std::vector<dnnl::memory> forms_;
  mutable bool packedOnce_ = false;
  // In place of the library's kernels, for the 3×3 convolutions it takes here.
  std::optional<WinogradConvolution> winograd_;
};

at::Tensor convolve(const at::Tensor& x, const c10::intrusive_ptr<ChannelsLastConvolution>& convolution) {
  return convolution->forward(x, nullptr);
}

at::Tensor convolveAdd(const at::Tensor& x, const at::Tensor& residual,
                       const c10::intrusive_ptr<ChannelsLastConvolution>& convolution) {
  return convolution->forward(x, &residual);
}

at::Tensor toDenseFloat(const at::Tensor& x) { return x.to(at::kFloat).contiguous(); }

// The class is registered first because the operators' schemas and argument types refer to it. The
// operator names must match the constants in the header, by which the graph calls them.
TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.class_<ChannelsLastConvolution>("ChannelsLastConvolution");
  library.def(
      "channels_last_convolution(Tensor x, __torch__.torch.classes.quedra.ChannelsLastConvolution "
      "convolution) -> Tensor",
      &convolve);
  library.def(
      "channels_last_convolution_add(Tensor x, Tensor residual, "
      "__torch__.torch.classes.quedra.ChannelsLastConvolution convolution) -> Tensor",
      &convolveAdd);
  library.def("to_channels_last_bfloat16(Tensor x) -> Tensor", &channelsLastBfloat16);
  library.def("to_dense_float(Tensor x) -> Tensor", &toDenseFloat);
}

}  // namespace

// The checks come before construction, which indexes four weight sizes and two of each setting. An
// undefined bias is accepted and means none.
c10::IValue channelsLastConvolution(const at::Tensor& weight, const at::Tensor& bias,
                                    const ChannelsLastSettings& settings) {
  TORCH_CHECK(
      weight.dim() == 4 && isPair(settings.stride) && isPair(settings.padding) && isPair(settings.dilation),
      "A channels-last convolution takes four-dimensional weights and two of each setting");
  return c10::IValue(c10::make_intrusive<ChannelsLastConvolution>(weight, bias, settings));
}

}  // namespace platform::detail
