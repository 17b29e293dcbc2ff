#include "platform/ml/detail/FewRowsMatmul.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/library.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/ml/detail/FloatMatmulKernels.hpp"
#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/LaneVectors.hpp"
#include "platform/ml/detail/OperatorTeam.hpp"
#include "platform/ml/detail/RegisterBlockedProduct.hpp"

namespace platform::detail {
namespace {

// Rows beyond which the matrix library's product, which reuses each loaded value across
// rows, is faster (even after widening a float16 matrix).
constexpr std::int64_t kFewRows = 8;
// Columns one piece of work sums at once: eight 16-lane sums stay in registers, and each
// matrix row's stretch of them fills whole cache lines.
constexpr std::int64_t kRowBlockColumns = 128;
// Rows one piece of work takes: each loaded stretch of the matrix serves them all.
constexpr std::int64_t kRowBlockRows = 24;

// Rows [0, Rows) of `a` (each of `inner`, one after another) times the columns [first, first +
// lanes · Groups) of `b` (`inner` × `columns`) into the same rows of `y` (each of `columns`):
// each result a fused multiply-add per matrix row from zero, in row order. Several rows share
// each loaded stretch of the matrix; a result's bits do not depend on how many.
template <typename Vectors, int Rows, int Groups, typename Element>
void columnsInVectors(const float* a, const Element* b, float* y, std::int64_t inner, std::int64_t columns,
                      std::int64_t first) {
  registerBlockedProduct<Vectors, Rows, Groups>(a, inner, b + first, columns, inner, y + first, columns);
}

// One row times the columns [first, end) (whole vectors) with the sums kept in the result: each
// row of the matrix is read once from `first` to `end`, where the kernel above reads a stretch
// of 64 or 128 columns of every matrix row in turn. From memory that pattern is slow (a
// window's keys, 1500 columns of float16 per row, came at half the bandwidth); runs of whole
// rows are not. The same fused multiply-add per matrix row from zero, in row order.
template <typename Vectors, typename Element>
void rowStreamingInVectors(const float* a, const Element* b, float* y, std::int64_t inner,
                           std::int64_t columns, std::int64_t first, std::int64_t end) {
  constexpr int kLanes = Vectors::kLanes;
  for (std::int64_t column = first; column < end; column += kLanes)
    Vectors::store(y + column, Vectors::zero());
  for (std::int64_t k = 0; k < inner; ++k) {
    const Element* row = b + k * columns;
    const typename Vectors::Floats factor = Vectors::broadcast(a[k]);
    for (std::int64_t column = first; column < end; column += kLanes) {
      Vectors::store(y + column,
                     Vectors::fmadd(factor, Vectors::load(row + column), Vectors::load(y + column)));
    }
  }
}

template <typename Element>
__attribute__((target("avx512f"), flatten)) void rowStreamingSixteen(const float* a, const Element* b,
                                                                     float* y, std::int64_t inner,
                                                                     std::int64_t columns, std::int64_t first,
                                                                     std::int64_t end) {
  rowStreamingInVectors<SixteenLanes>(a, b, y, inner, columns, first, end);
}

template <typename Element>
__attribute__((target("avx2,fma,f16c"), flatten)) void rowStreamingEight(const float* a, const Element* b,
                                                                         float* y, std::int64_t inner,
                                                                         std::int64_t columns,
                                                                         std::int64_t first,
                                                                         std::int64_t end) {
  rowStreamingInVectors<EightLanes>(a, b, y, inner, columns, first, end);
}

// The same sums one column at a time, where the processor has no vectors for them.
template <typename Element>
void columnsPlain(const float* a, const Element* b, float* y, std::int64_t rows, std::int64_t inner,
                  std::int64_t columns, std::int64_t first, std::int64_t end) {
  for (std::int64_t r = 0; r < rows; ++r) {
    for (std::int64_t column = first; column < end; ++column) {
      float sum = 0.0f;
      for (std::int64_t k = 0; k < inner; ++k)
        sum = std::fma(a[r * inner + k], static_cast<float>(b[k * columns + column]), sum);
      y[r * columns + column] = sum;
    }
  }
}

template <typename Element>
using ColumnsKernel = void (*)(const float*, const Element*, float*, std::int64_t, std::int64_t,
                               std::int64_t);

// The kernels of one shape for each instruction set.
template <int Rows, int Groups>
struct Sixteen {
  template <typename Element>
  __attribute__((target("avx512f"), flatten)) static void run(const float* a, const Element* b, float* y,
                                                              std::int64_t inner, std::int64_t columns,
                                                              std::int64_t first) {
    columnsInVectors<SixteenLanes, Rows, Groups>(a, b, y, inner, columns, first);
  }
};

template <int Rows, int Groups>
struct Eight {
  template <typename Element>
  __attribute__((target("avx2,fma,f16c"), flatten)) static void run(const float* a, const Element* b,
                                                                    float* y, std::int64_t inner,
                                                                    std::int64_t columns,
                                                                    std::int64_t first) {
    columnsInVectors<EightLanes, Rows, Groups>(a, b, y, inner, columns, first);
  }
};

// Rows one pass of the kernels takes at most: their sums, the loaded stretch of the matrix
// and a factor fill the registers (32 of 16 lanes, 16 of 8), and there are sums enough to
// keep the multiply-add units busy while each waits for the one before.
template <int Lanes>
constexpr int kRowsAtOnce = Lanes == 16 ? 4 : 6;

// Vectors a pass takes at most for `Rows` rows: one row sums a head's 64 values in one pass
// over the matrix.
template <int Lanes, int Rows>
constexpr int kMostVectors = Rows == 1     ? 8
                             : Lanes == 16 ? 4
                                           : 2;

template <template <int, int> typename Kernel, int Rows, typename Element, std::size_t... Groups>
constexpr auto kernelsByVectors(std::index_sequence<Groups...>) {
  return std::array<ColumnsKernel<Element>, sizeof...(Groups)>{
      Kernel<Rows, Groups + 1>::template run<Element>...};
}

// `Rows` rows times the columns [first, end), whole vectors of `Lanes` values.
template <int Lanes, template <int, int> typename Kernel, int Rows, typename Element>
void rowsInVectors(const float* a, const Element* b, float* y, std::int64_t inner, std::int64_t columns,
                   std::int64_t first, std::int64_t end) {
  static constexpr int kMost = kMostVectors<Lanes, Rows>;
  static constexpr auto kByVectors =
      kernelsByVectors<Kernel, Rows, Element>(std::make_index_sequence<kMost>());
  for (std::int64_t column = first; column < end;) {
    const std::int64_t vectors = std::min<std::int64_t>(kMost, (end - column) / Lanes);
    kByVectors[vectors - 1](a, b, y, inner, columns, column);
    column += vectors * Lanes;
  }
}

template <int Lanes, template <int, int> typename Kernel, int Rows, typename Element>
void rowsOf(const float* a, const Element* b, float* y, std::int64_t rows, std::int64_t inner,
            std::int64_t columns, std::int64_t first, std::int64_t end) {
  if constexpr (Rows > 0) {
    if (rows == Rows) return rowsInVectors<Lanes, Kernel, Rows>(a, b, y, inner, columns, first, end);
    rowsOf<Lanes, Kernel, Rows - 1>(a, b, y, rows, inner, columns, first, end);
  }
}

// All `rows` rows times the columns [first, end), whole vectors of `Lanes` values, `end -
// first` a multiple of them.
template <int Lanes, template <int, int> typename Kernel, typename Element>
void wholeVectors(const float* a, const Element* b, float* y, std::int64_t rows, std::int64_t inner,
                  std::int64_t columns, std::int64_t first, std::int64_t end) {
  static constexpr int kRows = kRowsAtOnce<Lanes>;
  for (; rows >= kRows; rows -= kRows, a += kRows * inner, y += kRows * columns)
    rowsInVectors<Lanes, Kernel, kRows>(a, b, y, inner, columns, first, end);
  rowsOf<Lanes, Kernel, kRows - 1>(a, b, y, rows, inner, columns, first, end);
}

template <int Lanes, template <int, int> typename Kernel, typename Element>
void inVectors(const float* a, const Element* b, float* y, std::int64_t rows, std::int64_t inner,
               std::int64_t columns, std::int64_t first, std::int64_t end) {
  const std::int64_t whole = first + (end - first) / Lanes * Lanes;
  if (rows == 1 && whole - first > kMostVectors<Lanes, 1> * Lanes) {
    if constexpr (Lanes == 16) {
      rowStreamingSixteen(a, b, y, inner, columns, first, whole);
    } else {
      rowStreamingEight(a, b, y, inner, columns, first, whole);
    }
  } else {
    wholeVectors<Lanes, Kernel>(a, b, y, rows, inner, columns, first, whole);
  }
  const std::int64_t rest = end - whole;
  if (rest == 0) return;
  // The last columns, fewer than a vector: their stretch of the matrix copied out a vector
  // wide with zeros after it, so the same kernels sum them in the same order.
  std::vector<Element> stretch(static_cast<std::size_t>(inner * Lanes), Element(0));
  for (std::int64_t k = 0; k < inner; ++k)
    std::copy_n(b + k * columns + whole, rest, stretch.data() + k * Lanes);
  std::vector<float> sums(static_cast<std::size_t>(rows * Lanes));
  wholeVectors<Lanes, Kernel>(a, stretch.data(), sums.data(), rows, inner, Lanes, 0, Lanes);
  for (std::int64_t r = 0; r < rows; ++r) std::copy_n(sums.data() + r * Lanes, rest, y + r * columns + whole);
}

// The columns one piece of a single row's product takes: long runs of each matrix row
// (rowStreamingEight, rowStreamingSixteen), as many pieces as threads where the batch has
// fewer matrices, and their sums within the first-level cache.
std::int64_t singleRowBlockColumns(std::int64_t batch, std::int64_t columns) {
  constexpr std::int64_t kMostColumns = 4096;
  const std::int64_t piecesEach = std::max<std::int64_t>(1, (at::get_num_threads() + batch - 1) / batch);
  const std::int64_t columnsEach = (columns + piecesEach - 1) / piecesEach;
  return std::clamp<std::int64_t>((columnsEach + 15) / 16 * 16, kRowBlockColumns, kMostColumns);
}

template <typename Element>
at::Tensor productOfRows(const at::Tensor& a, const at::Tensor& b) {
  const at::Tensor left = a.contiguous();
  const std::int64_t rows = a.size(-2);
  const std::int64_t inner = a.size(-1);
  const std::int64_t columns = b.size(-1);
  std::vector<std::int64_t> shape(a.sizes().begin(), a.sizes().end());
  shape.back() = columns;
  at::Tensor result = at::empty(shape, a.options());
  const std::int64_t batch = left.numel() / (rows * inner);
  const Lanes lanes = widestLanes();
  const std::int64_t blockColumns =
      rows == 1 && lanes != Lanes::one ? singleRowBlockColumns(batch, columns) : kRowBlockColumns;
  const std::int64_t blocks = (columns + blockColumns - 1) / blockColumns;
  const std::int64_t rowBlocks = (rows + kRowBlockRows - 1) / kRowBlockRows;
  const std::int64_t grain =
      leastPiecesPerThread(inner * std::min(columns, blockColumns) * std::min(rows, kRowBlockRows));
  const float* in = left.data_ptr<float>();
  const Element* matrices = b.data_ptr<Element>();
  float* out = result.data_ptr<float>();
  at::parallel_for(0, batch * rowBlocks * blocks, grain, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t piece = begin; piece < end; ++piece) {
      const std::int64_t matrix = piece / (rowBlocks * blocks);
      const std::int64_t row = (piece / blocks % rowBlocks) * kRowBlockRows;
      const std::int64_t first = (piece % blocks) * blockColumns;
      const std::int64_t last = std::min(columns, first + blockColumns);
      rowsTimesColumns(in + (matrix * rows + row) * inner, matrices + matrix * inner * columns,
                       out + (matrix * rows + row) * columns, std::min(kRowBlockRows, rows - row), inner,
                       columns, first, last, lanes);
    }
  });
  return result;
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.def("matmul_half(Tensor a, Tensor b) -> Tensor", &widenedMatmul);
}

}  // namespace

template <typename Element>
void rowsTimesColumns(const float* a, const Element* b, float* y, std::int64_t rows, std::int64_t inner,
                      std::int64_t columns, std::int64_t first, std::int64_t end, Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return inVectors<16, Sixteen>(a, b, y, rows, inner, columns, first, end);
    case Lanes::eight:
      return inVectors<8, Eight>(a, b, y, rows, inner, columns, first, end);
    case Lanes::one:
      return columnsPlain(a, b, y, rows, inner, columns, first, end);
  }
}

template void rowsTimesColumns<float>(const float*, const float*, float*, std::int64_t, std::int64_t,
                                      std::int64_t, std::int64_t, std::int64_t, Lanes);
template void rowsTimesColumns<c10::Half>(const float*, const c10::Half*, float*, std::int64_t, std::int64_t,
                                          std::int64_t, std::int64_t, std::int64_t, Lanes);

bool takesFewRowsMatmul(const at::Tensor& a, const at::Tensor& b) {
  return a.scalar_type() == at::kFloat && (b.scalar_type() == at::kHalf || b.scalar_type() == at::kFloat) &&
         a.layout() == at::kStrided && b.layout() == at::kStrided && a.dim() >= 2 && a.dim() == b.dim() &&
         !a.requires_grad() && !b.requires_grad() &&
         a.sizes().slice(0, a.dim() - 2) == b.sizes().slice(0, b.dim() - 2) && a.size(-1) == b.size(-2) &&
         a.size(-2) <= kFewRows && b.is_contiguous() && a.numel() > 0 && b.numel() > 0;
}

at::Tensor rowOrderedMatmul(const at::Tensor& a, const at::Tensor& b) {
  return b.scalar_type() == at::kHalf ? productOfRows<c10::Half>(a, b) : productOfRows<float>(a, b);
}

at::Tensor widenedMatmul(const at::Tensor& a, const at::Tensor& b) {
  return takesFewRowsMatmul(a, b) ? rowOrderedMatmul(a, b) : floatMatmul(a, b.to(at::kFloat));
}

int useHalfOperandMatmul(torch::jit::Graph& graph) {
  static const c10::Symbol matmul = c10::Symbol::fromQualString("aten::matmul");
  static const c10::Symbol to = c10::Symbol::fromQualString("aten::to");
  return replaceEach(graph, [&](torch::jit::Node& node) {
    if (node.kind() != matmul || node.inputs().size() != 2) return false;
    torch::jit::Node* widening = node.input(1)->node();
    // to(b, float, non_blocking, copy, memory_format): the form `b.float()` takes.
    if (widening->kind() != to || widening->inputs().size() != 5 ||
        !isConstant(widening->input(1), static_cast<double>(at::kFloat)) ||
        node.input(1)->uses().size() != 1) {
      return false;
    }
    const std::optional<c10::IValue> format = constantOf(widening->input(4));
    if (!format || !format->isNone()) return false;
    replaceWithCall(graph, node, "quedra::matmul_half", {node.input(0), widening->input(0)});
    widening->destroy();
    return true;
  });
}

}  // namespace platform::detail
