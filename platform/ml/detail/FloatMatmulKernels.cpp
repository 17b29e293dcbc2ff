#include "platform/ml/detail/FloatMatmulKernels.hpp"

#include <ATen/ATen.h>
#include <ATen/ExpandUtils.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/library.h>

#include <vector>

#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/MatrixLibrary.hpp"

namespace platform::detail {
namespace {

using DataType = dnnl::memory::data_type;
using Layout = dnnl::memory::format_tag;

// `batch` products of a `rows` × `inner` matrix by an `inner` × `columns` one, dense.
struct BatchShape {
  std::int64_t batch = 0;
  std::int64_t rows = 0;
  std::int64_t inner = 0;
  std::int64_t columns = 0;

  auto operator<=>(const BatchShape&) const = default;
};

struct BatchProduct {
  Kernel kernel;

  explicit BatchProduct(const BatchShape& shape)
      : kernel(Kernel::of<dnnl::matmul>(dnnl::matmul::primitive_desc(
            dnnl::matmul::desc(
                dnnl::memory::desc({shape.batch, shape.rows, shape.inner}, DataType::f32, Layout::abc),
                dnnl::memory::desc({shape.batch, shape.inner, shape.columns}, DataType::f32, Layout::abc),
                dnnl::memory::desc({shape.batch, shape.rows, shape.columns}, DataType::f32, Layout::abc)),
            withCallScratchpad(), cpuEngine()))) {}
};

KernelCache<BatchShape, BatchProduct>& matmulProducts() {
  static KernelCache<BatchShape, BatchProduct> cache;
  return cache;
}

// Two float matrices (or batches of them) of matching inner size: ours. Vectors and other
// types stay with the tensor library.
bool takesOurKernel(const at::Tensor& a, const at::Tensor& b) {
  return a.scalar_type() == at::kFloat && b.scalar_type() == at::kFloat && a.layout() == at::kStrided &&
         b.layout() == at::kStrided && a.dim() >= 2 && b.dim() >= 2 && !a.requires_grad() &&
         !b.requires_grad() && a.size(-1) == b.size(-2) && a.numel() > 0 && b.numel() > 0;
}

// `operand` (a matrix or a batch of them) spread over `batch`, dense.
at::Tensor denseOver(const at::Tensor& operand, std::vector<std::int64_t> batch) {
  batch.push_back(operand.size(-2));
  batch.push_back(operand.size(-1));
  return operand.expand(batch).contiguous();
}

// Every product, broadcast ones and plain matrices included, takes our kernels: the tensor
// library's matrix products split their sums by the thread count, so their last bits (and
// then a transcript) changed with it.
at::Tensor matmul(const at::Tensor& a, const at::Tensor& b) {
  if (!takesOurKernel(a, b)) return at::matmul(a, b);
  // The batch dimensions both broadcast to (the tensor library's rule and its error).
  const std::vector<std::int64_t> batch =
      at::infer_size(a.sizes().slice(0, a.dim() - 2), b.sizes().slice(0, b.dim() - 2));
  const at::Tensor left = denseOver(a, batch);
  const at::Tensor right = denseOver(b, batch);
  const BatchShape shape{left.numel() / (a.size(-2) * a.size(-1)), a.size(-2), a.size(-1), b.size(-1)};
  std::vector<std::int64_t> outputShape = batch;
  outputShape.push_back(shape.rows);
  outputShape.push_back(shape.columns);
  at::Tensor result = at::empty(outputShape, a.options());

  matmulProducts().get(shape)->kernel.run(
      {{DNNL_ARG_SRC, dnnl::memory({{shape.batch, shape.rows, shape.inner}, DataType::f32, Layout::abc},
                                   cpuEngine(), left.data_ptr())},
       {DNNL_ARG_WEIGHTS,
        dnnl::memory({{shape.batch, shape.inner, shape.columns}, DataType::f32, Layout::abc}, cpuEngine(),
                     right.data_ptr())},
       {DNNL_ARG_DST, dnnl::memory({{shape.batch, shape.rows, shape.columns}, DataType::f32, Layout::abc},
                                   cpuEngine(), result.data_ptr())}});
  return result;
}

TORCH_LIBRARY_FRAGMENT(quedra, library) { library.def("matmul(Tensor a, Tensor b) -> Tensor", &matmul); }

}  // namespace

int useFloatMatmulKernels(torch::jit::Graph& graph) {
  static const c10::Symbol matmulOp = c10::Symbol::fromQualString("aten::matmul");
  int routed = 0;
  forEachNode(*graph.block(), [&](torch::jit::Node& node) {
    if (node.kind() != matmulOp || node.inputs().size() != 2) return;
    replaceWithCall(graph, node, "quedra::matmul", {node.input(0), node.input(1)});
    ++routed;
  });
  return routed;
}

}  // namespace platform::detail
