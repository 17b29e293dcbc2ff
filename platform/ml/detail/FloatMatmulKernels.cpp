#include "platform/ml/detail/FloatMatmulKernels.hpp"

#include <ATen/ATen.h>
#include <ATen/ExpandUtils.h>
#include <ATen/Parallel.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/library.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/detail/FewRowsMatmul.hpp"
#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/MatrixLibrary.hpp"
#include "platform/ml/detail/MatrixStarts.hpp"
#include "platform/ml/detail/PanelPackedProduct.hpp"

namespace platform::detail {
namespace {

using DataType = dnnl::memory::data_type;
using Layout = dnnl::memory::format_tag;

// `batch` products of a `rows` × `inner` matrix by an `inner` × `columns` one, each operand
// with its strides (batch, rows, columns), the result dense.
struct BatchShape {
  std::int64_t batch = 0;
  std::int64_t rows = 0;
  std::int64_t inner = 0;
  std::int64_t columns = 0;
  std::array<std::int64_t, 3> leftStrides{};
  std::array<std::int64_t, 3> rightStrides{};

  auto operator<=>(const BatchShape&) const = default;

  dnnl::memory::desc left() const {
    return {{batch, rows, inner}, DataType::f32, {leftStrides.begin(), leftStrides.end()}};
  }
  dnnl::memory::desc right() const {
    return {{batch, inner, columns}, DataType::f32, {rightStrides.begin(), rightStrides.end()}};
  }
  dnnl::memory::desc result() const { return {{batch, rows, columns}, DataType::f32, Layout::abc}; }
};

struct BatchProduct {
  dnnl::matmul::primitive_desc description;
  Kernel kernel;
  // Whether the library has a blocked kernel for these strides. Its plain reference one is
  // many times slower than copying the operands dense first; and where it has none for dense
  // ones either (a processor without AVX-512), it calls a general product that splits the
  // sums by the thread count.
  bool fast;

  explicit BatchProduct(const BatchShape& shape)
      : description(dnnl::matmul::desc(shape.left(), shape.right(), shape.result()), withCallScratchpad(),
                    cpuEngine()),
        kernel(Kernel::of<dnnl::matmul>(description)),
        fast(std::string(description.impl_info_str()).rfind("brg", 0) == 0) {}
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

// `operand` (a matrix or a batch of them whose values run down its columns: a transposed
// view) spread over `batch`, dense in row order. Tile by tile: a tile's columns are read in
// whole cache lines and its rows written into lines that stay in the first-level cache until
// they are full. (The tensor library's copy of such a view moves one element at a time through
// its strides, several times slower.)
at::Tensor rowsFromColumns(const at::Tensor& operand, std::vector<std::int64_t> batch) {
  constexpr std::int64_t kTile = 16;
  const std::int64_t rows = operand.size(-2);
  const std::int64_t columns = operand.size(-1);
  const std::int64_t step = operand.stride(-1);  // from one column to the next
  batch.push_back(rows);
  batch.push_back(columns);
  const at::Tensor view = operand.expand(batch);
  at::Tensor result = at::empty(batch, operand.options());
  const std::vector<std::int64_t> starts = matrixStarts(view);
  const auto matrices = static_cast<std::int64_t>(starts.size());
  const std::int64_t bands = (columns + kTile - 1) / kTile;
  const float* in = view.data_ptr<float>();
  float* out = result.data_ptr<float>();
  at::parallel_for(0, matrices * bands, 1, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t piece = begin; piece < end; ++piece) {
      const std::int64_t matrix = piece / bands;
      const std::int64_t first = piece % bands * kTile;
      const std::int64_t last = std::min(columns, first + kTile);
      const float* from = in + starts[matrix];
      float* to = out + matrix * rows * columns;
      for (std::int64_t row = 0; row < rows; row += kTile) {
        const std::int64_t rowEnd = std::min(rows, row + kTile);
        for (std::int64_t c = first; c < last; ++c) {
          for (std::int64_t r = row; r < rowEnd; ++r) to[r * columns + c] = from[c * step + r];
        }
      }
    }
  });
  return result;
}

at::Tensor productOf(const BatchShape& shape, const BatchProduct& product, const at::Tensor& left,
                     const at::Tensor& right, at::IntArrayRef outputShape) {
  at::Tensor result = at::empty(outputShape, left.options());
  product.kernel.run({{DNNL_ARG_SRC, dnnl::memory(shape.left(), cpuEngine(), left.data_ptr())},
                      {DNNL_ARG_WEIGHTS, dnnl::memory(shape.right(), cpuEngine(), right.data_ptr())},
                      {DNNL_ARG_DST, dnnl::memory(shape.result(), cpuEngine(), result.data_ptr())}});
  return result;
}

TORCH_LIBRARY_FRAGMENT(quedra, library) { library.def("matmul(Tensor a, Tensor b) -> Tensor", &floatMatmul); }

}  // namespace

// Every product, broadcast ones and plain matrices included, takes our kernels: the tensor
// library's matrix products split their sums by the thread count, so their last bits (and
// then a transcript) changed with it. A few rows by a dense matrix, and every product where
// the matrix library has no blocked kernel, take those of FewRowsMatmul.hpp (many rows the
// panels of PanelPackedProduct.hpp, the same sums, copied from the right operand as it lies).
//
// A right operand that is a transposed view (the keys, the position projections) is made
// dense as it lies, column after column, and read transposed where the matrix library has a
// blocked kernel for that; the row kernels take it copied into row order, tile by tile.
at::Tensor floatMatmul(const at::Tensor& a, const at::Tensor& b) {
  if (!takesOurKernel(a, b)) return at::matmul(a, b);
  if (takesFewRowsMatmul(a, b)) return rowOrderedMatmul(a, b);
  // A batch of matrices by one matrix is one product over all their rows: spread over the
  // batch, the matrix would be copied once for each (a voice detector's chunk copied its
  // 264 KB transform eight times to multiply 32 rows by it).
  if (a.dim() > 2 && b.dim() == 2) {
    std::vector<std::int64_t> shape(a.sizes().begin(), a.sizes().end());
    shape.back() = b.size(1);
    return floatMatmul(a.reshape({-1, a.size(-1)}), b).view(shape);
  }
  // The batch dimensions both broadcast to (the tensor library's rule and its error).
  const std::vector<std::int64_t> batch =
      at::infer_size(a.sizes().slice(0, a.dim() - 2), b.sizes().slice(0, b.dim() - 2));
  const at::Tensor left = denseOver(a, batch);
  std::vector<std::int64_t> outputShape = batch;
  outputShape.push_back(a.size(-2));
  outputShape.push_back(b.size(-1));
  BatchShape shape{left.numel() / (a.size(-2) * a.size(-1)), a.size(-2), a.size(-1), b.size(-1)};
  shape.leftStrides = {shape.rows * shape.inner, shape.inner, 1};

  const bool transposedView = b.stride(-2) == 1 && b.stride(-1) != 1 && shape.columns > 1;
  if (transposedView) {
    BatchShape transposed = shape;
    transposed.rightStrides = {shape.inner * shape.columns, 1, shape.inner};
    const std::shared_ptr<const BatchProduct> product = matmulProducts().get(transposed);
    if (product->fast) {
      return productOf(transposed, *product, left, denseOver(b.transpose(-2, -1), batch), outputShape);
    }
  }
  shape.rightStrides = {shape.inner * shape.columns, shape.columns, 1};
  const std::shared_ptr<const BatchProduct> product = matmulProducts().get(shape);
  if (!product->fast && takesPanelProduct(shape.rows)) {
    std::vector<std::int64_t> rightShape = batch;
    rightShape.push_back(shape.inner);
    rightShape.push_back(shape.columns);
    return panelProduct(left, b.expand(rightShape));
  }
  const at::Tensor right = transposedView ? rowsFromColumns(b, batch) : denseOver(b, batch);
  if (!product->fast) return rowOrderedMatmul(left, right);
  return productOf(shape, *product, left, right, outputShape);
}

int useFloatMatmulKernels(torch::jit::Graph& graph) {
  return routeEach(graph, "aten::matmul", 2, "quedra::matmul");
}

}  // namespace platform::detail
