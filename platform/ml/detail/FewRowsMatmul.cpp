#include "platform/ml/detail/FewRowsMatmul.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <immintrin.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/library.h>

#include <algorithm>
#include <cmath>

#include "platform/ml/detail/FloatMatmulKernels.hpp"
#include "platform/ml/detail/GraphRewrite.hpp"

namespace platform::detail {
namespace {

// Rows beyond which the matrix library's product, which reuses each loaded value across
// rows, is faster (even after widening a float16 matrix).
constexpr std::int64_t kFewRows = 8;
// Columns one piece of work sums at once: eight 16-lane sums stay in registers, and each
// matrix row's stretch of them fills whole cache lines.
constexpr std::int64_t kRowBlockColumns = 128;
// The least a thread's share reads (in values): below it, waking a thread costs more than
// the reads it takes over.
constexpr std::int64_t kLeastRowShare = 32 * 1024;

// 16 or 8 values of the matrix from `at`, as floats.
__attribute__((target("avx512f"))) inline __m512 sixteenAt(const float* at) { return _mm512_loadu_ps(at); }
__attribute__((target("avx512f"))) inline __m512 sixteenAt(const c10::Half* at) {
  return _mm512_maskz_cvtph_ps(0xFFFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
}
__attribute__((target("avx2,f16c"))) inline __m256 eightAt(const float* at) { return _mm256_loadu_ps(at); }
__attribute__((target("avx2,f16c"))) inline __m256 eightAt(const c10::Half* at) {
  return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

// The columns [first, first + 16 · Groups) of `a` (one row of `inner`) times `b` (`inner` ×
// `columns`) into `y`, each a fused multiply-add per matrix row from zero, in row order.
template <int Groups, typename Element>
__attribute__((target("avx512f"))) void columnsSixteen(const float* a, const Element* b, float* y,
                                                       std::int64_t inner, std::int64_t columns,
                                                       std::int64_t first) {
  __m512 sums[Groups];
#pragma GCC unroll 8
  for (int g = 0; g < Groups; ++g) sums[g] = _mm512_setzero_ps();
  for (std::int64_t k = 0; k < inner; ++k) {
    const __m512 factor = _mm512_set1_ps(a[k]);
    const Element* row = b + k * columns + first;
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) sums[g] = _mm512_fmadd_ps(factor, sixteenAt(row + 16 * g), sums[g]);
  }
#pragma GCC unroll 8
  for (int g = 0; g < Groups; ++g) _mm512_storeu_ps(y + first + 16 * g, sums[g]);
}

template <int Groups, typename Element>
__attribute__((target("avx2,fma,f16c"))) void columnsEight(const float* a, const Element* b, float* y,
                                                           std::int64_t inner, std::int64_t columns,
                                                           std::int64_t first) {
  __m256 sums[Groups];
#pragma GCC unroll 8
  for (int g = 0; g < Groups; ++g) sums[g] = _mm256_setzero_ps();
  for (std::int64_t k = 0; k < inner; ++k) {
    const __m256 factor = _mm256_set1_ps(a[k]);
    const Element* row = b + k * columns + first;
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) sums[g] = _mm256_fmadd_ps(factor, eightAt(row + 8 * g), sums[g]);
  }
#pragma GCC unroll 8
  for (int g = 0; g < Groups; ++g) _mm256_storeu_ps(y + first + 8 * g, sums[g]);
}

// The same sums one column at a time: the columns after the last whole vector, and every
// column where the processor has no vectors for it.
template <typename Element>
void columnsPlain(const float* a, const Element* b, float* y, std::int64_t inner, std::int64_t columns,
                  std::int64_t first, std::int64_t end) {
  for (std::int64_t column = first; column < end; ++column) {
    float sum = 0.0f;
    for (std::int64_t k = 0; k < inner; ++k)
      sum = std::fma(a[k], static_cast<float>(b[k * columns + column]), sum);
    y[column] = sum;
  }
}

template <typename Element>
using ColumnsKernel = void (*)(const float*, const Element*, float*, std::int64_t, std::int64_t,
                               std::int64_t);

template <int Groups>
struct Sixteen {
  template <typename Element>
  static void run(const float* a, const Element* b, float* y, std::int64_t inner, std::int64_t columns,
                  std::int64_t first) {
    columnsSixteen<Groups>(a, b, y, inner, columns, first);
  }
};

template <int Groups>
struct Eight {
  template <typename Element>
  static void run(const float* a, const Element* b, float* y, std::int64_t inner, std::int64_t columns,
                  std::int64_t first) {
    columnsEight<Groups>(a, b, y, inner, columns, first);
  }
};

// Columns [first, end) in vectors of `Lanes` values, up to eight vectors at a time (a head's
// 64 values in one pass over the matrix), the columns after the last whole vector plain.
template <int Lanes, template <int> typename Kernel, typename Element>
void columnsInVectors(const float* a, const Element* b, float* y, std::int64_t inner, std::int64_t columns,
                      std::int64_t first, std::int64_t end) {
  static constexpr ColumnsKernel<Element> kByVectors[] = {nullptr,
                                                          Kernel<1>::template run<Element>,
                                                          Kernel<2>::template run<Element>,
                                                          Kernel<3>::template run<Element>,
                                                          Kernel<4>::template run<Element>,
                                                          Kernel<5>::template run<Element>,
                                                          Kernel<6>::template run<Element>,
                                                          Kernel<7>::template run<Element>,
                                                          Kernel<8>::template run<Element>};
  std::int64_t column = first;
  while (end - column >= Lanes) {
    const std::int64_t vectors = std::min<std::int64_t>(8, (end - column) / Lanes);
    kByVectors[vectors](a, b, y, inner, columns, column);
    column += vectors * Lanes;
  }
  columnsPlain(a, b, y, inner, columns, column, end);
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
  const std::int64_t blocks = (columns + kRowBlockColumns - 1) / kRowBlockColumns;
  const std::int64_t grain =
      std::max<std::int64_t>(1, kLeastRowShare / (inner * std::min(columns, kRowBlockColumns)));
  const float* in = left.data_ptr<float>();
  const Element* matrices = b.data_ptr<Element>();
  float* out = result.data_ptr<float>();
  const Lanes lanes = widestLanes();
  at::parallel_for(0, batch * blocks, grain, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t piece = begin; piece < end; ++piece) {
      const std::int64_t matrix = piece / blocks;
      const std::int64_t first = (piece % blocks) * kRowBlockColumns;
      const std::int64_t last = std::min(columns, first + kRowBlockColumns);
      for (std::int64_t row = 0; row < rows; ++row) {
        rowTimesColumns(in + (matrix * rows + row) * inner, matrices + matrix * inner * columns,
                        out + (matrix * rows + row) * columns, inner, columns, first, last, lanes);
      }
    }
  });
  return result;
}

// `a @ b.float()`: ours where it takes the operands, else the float product.
at::Tensor widenedMatmul(const at::Tensor& a, const at::Tensor& b) {
  return takesFewRowsMatmul(a, b) ? fewRowsMatmul(a, b) : floatMatmul(a, b.to(at::kFloat));
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.def("matmul_half(Tensor a, Tensor b) -> Tensor", &widenedMatmul);
}

}  // namespace

template <typename Element>
void rowTimesColumns(const float* a, const Element* b, float* y, std::int64_t inner, std::int64_t columns,
                     std::int64_t first, std::int64_t end, Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return columnsInVectors<16, Sixteen>(a, b, y, inner, columns, first, end);
    case Lanes::eight:
      return columnsInVectors<8, Eight>(a, b, y, inner, columns, first, end);
    case Lanes::one:
      return columnsPlain(a, b, y, inner, columns, first, end);
  }
}

template void rowTimesColumns<float>(const float*, const float*, float*, std::int64_t, std::int64_t,
                                     std::int64_t, std::int64_t, Lanes);
template void rowTimesColumns<c10::Half>(const float*, const c10::Half*, float*, std::int64_t, std::int64_t,
                                         std::int64_t, std::int64_t, Lanes);

bool takesFewRowsMatmul(const at::Tensor& a, const at::Tensor& b) {
  return a.scalar_type() == at::kFloat && (b.scalar_type() == at::kHalf || b.scalar_type() == at::kFloat) &&
         a.layout() == at::kStrided && b.layout() == at::kStrided && a.dim() >= 2 && a.dim() == b.dim() &&
         !a.requires_grad() && !b.requires_grad() &&
         a.sizes().slice(0, a.dim() - 2) == b.sizes().slice(0, b.dim() - 2) && a.size(-1) == b.size(-2) &&
         a.size(-2) <= kFewRows && b.is_contiguous() && a.numel() > 0 && b.numel() > 0;
}

at::Tensor fewRowsMatmul(const at::Tensor& a, const at::Tensor& b) {
  return b.scalar_type() == at::kHalf ? productOfRows<c10::Half>(a, b) : productOfRows<float>(a, b);
}

int useHalfOperandMatmul(torch::jit::Graph& graph) {
  static const c10::Symbol matmul = c10::Symbol::fromQualString("aten::matmul");
  static const c10::Symbol to = c10::Symbol::fromQualString("aten::to");
  int routed = 0;
  forEachNode(*graph.block(), [&](torch::jit::Node& node) {
    if (node.kind() != matmul || node.inputs().size() != 2) return;
    torch::jit::Node* widening = node.input(1)->node();
    // to(b, float, non_blocking, copy, memory_format): the form `b.float()` takes.
    if (widening->kind() != to || widening->inputs().size() != 5 ||
        !isConstant(widening->input(1), static_cast<double>(at::kFloat)) ||
        node.input(1)->uses().size() != 1) {
      return;
    }
    const std::optional<c10::IValue> format = constantOf(widening->input(4));
    if (!format || !format->isNone()) return;
    replaceWithCall(graph, node, "quedra::matmul_half", {node.input(0), widening->input(0)});
    widening->destroy();
    ++routed;
  });
  return routed;
}

}  // namespace platform::detail
