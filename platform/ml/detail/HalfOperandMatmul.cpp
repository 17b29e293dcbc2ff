#include "platform/ml/detail/HalfOperandMatmul.hpp"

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

// Rows beyond which the float product, which reuses each loaded value across rows, is faster
// even after widening the matrix.
constexpr std::int64_t kFewHalfRows = 8;
// Columns one piece of work sums at once: eight 16-lane sums stay in registers, and each
// matrix row's stretch of them fills whole cache lines.
constexpr std::int64_t kHalfBlockColumns = 128;
// The least a thread's share reads (in values): below it, waking a thread costs more than
// the reads it takes over.
constexpr std::int64_t kLeastHalfShare = 32 * 1024;

// The columns [first, first + 16 · Groups) of `a` (one row of `inner`) times `b` (`inner` ×
// `columns`) into `y`, each a fused multiply-add per matrix row from zero, in row order.
template <int Groups>
__attribute__((target("avx512f"))) void columnsSixteen(const float* a, const c10::Half* b, float* y,
                                                       std::int64_t inner, std::int64_t columns,
                                                       std::int64_t first) {
  __m512 sums[Groups];
#pragma GCC unroll 8
  for (int g = 0; g < Groups; ++g) sums[g] = _mm512_setzero_ps();
  for (std::int64_t k = 0; k < inner; ++k) {
    const __m512 factor = _mm512_set1_ps(a[k]);
    const c10::Half* row = b + k * columns + first;
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) {
      const __m256i halves = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 16 * g));
      sums[g] = _mm512_fmadd_ps(factor, _mm512_maskz_cvtph_ps(0xFFFF, halves), sums[g]);
    }
  }
#pragma GCC unroll 8
  for (int g = 0; g < Groups; ++g) _mm512_storeu_ps(y + first + 16 * g, sums[g]);
}

template <int Groups>
__attribute__((target("avx2,fma,f16c"))) void columnsEight(const float* a, const c10::Half* b, float* y,
                                                           std::int64_t inner, std::int64_t columns,
                                                           std::int64_t first) {
  __m256 sums[Groups];
#pragma GCC unroll 8
  for (int g = 0; g < Groups; ++g) sums[g] = _mm256_setzero_ps();
  for (std::int64_t k = 0; k < inner; ++k) {
    const __m256 factor = _mm256_set1_ps(a[k]);
    const c10::Half* row = b + k * columns + first;
#pragma GCC unroll 8
    for (int g = 0; g < Groups; ++g) {
      const __m128i halves = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8 * g));
      sums[g] = _mm256_fmadd_ps(factor, _mm256_cvtph_ps(halves), sums[g]);
    }
  }
#pragma GCC unroll 8
  for (int g = 0; g < Groups; ++g) _mm256_storeu_ps(y + first + 8 * g, sums[g]);
}

// The same sums one column at a time: the columns after the last whole vector, and every
// column where the processor has no vectors for it.
void columnsPlain(const float* a, const c10::Half* b, float* y, std::int64_t inner, std::int64_t columns,
                  std::int64_t first, std::int64_t end) {
  for (std::int64_t column = first; column < end; ++column) {
    float sum = 0.0f;
    for (std::int64_t k = 0; k < inner; ++k)
      sum = std::fma(a[k], static_cast<float>(b[k * columns + column]), sum);
    y[column] = sum;
  }
}

using ColumnsKernel = void (*)(const float*, const c10::Half*, float*, std::int64_t, std::int64_t,
                               std::int64_t);

// Columns [first, end) in vectors of `Lanes` values, up to eight vectors at a time (a head's
// 64 values in one pass over the matrix), the columns after the last whole vector plain.
template <int Lanes, template <int> typename Kernel>
void columnsInVectors(const float* a, const c10::Half* b, float* y, std::int64_t inner, std::int64_t columns,
                      std::int64_t first, std::int64_t end) {
  static constexpr ColumnsKernel kByVectors[] = {nullptr,        Kernel<1>::run, Kernel<2>::run,
                                                 Kernel<3>::run, Kernel<4>::run, Kernel<5>::run,
                                                 Kernel<6>::run, Kernel<7>::run, Kernel<8>::run};
  std::int64_t column = first;
  while (end - column >= Lanes) {
    const std::int64_t vectors = std::min<std::int64_t>(8, (end - column) / Lanes);
    kByVectors[vectors](a, b, y, inner, columns, column);
    column += vectors * Lanes;
  }
  columnsPlain(a, b, y, inner, columns, column, end);
}

template <int Groups>
struct Sixteen {
  static void run(const float* a, const c10::Half* b, float* y, std::int64_t inner, std::int64_t columns,
                  std::int64_t first) {
    columnsSixteen<Groups>(a, b, y, inner, columns, first);
  }
};

template <int Groups>
struct Eight {
  static void run(const float* a, const c10::Half* b, float* y, std::int64_t inner, std::int64_t columns,
                  std::int64_t first) {
    columnsEight<Groups>(a, b, y, inner, columns, first);
  }
};

// Whether `a @ b.float()` takes our kernel: see the header.
bool readsHalvesAsTheyLie(const at::Tensor& a, const at::Tensor& b) {
  return a.scalar_type() == at::kFloat && b.scalar_type() == at::kHalf && a.layout() == at::kStrided &&
         b.layout() == at::kStrided && a.dim() >= 2 && a.dim() == b.dim() && !a.requires_grad() &&
         a.sizes().slice(0, a.dim() - 2) == b.sizes().slice(0, b.dim() - 2) && a.size(-1) == b.size(-2) &&
         a.size(-2) <= kFewHalfRows && b.is_contiguous() && a.numel() > 0 && b.numel() > 0;
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.def("matmul_half(Tensor a, Tensor b) -> Tensor", &halfOperandMatmul);
}

}  // namespace

void halfColumnsProduct(const float* a, const c10::Half* b, float* y, std::int64_t inner,
                        std::int64_t columns, std::int64_t first, std::int64_t end, Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return columnsInVectors<16, Sixteen>(a, b, y, inner, columns, first, end);
    case Lanes::eight:
      return columnsInVectors<8, Eight>(a, b, y, inner, columns, first, end);
    case Lanes::one:
      return columnsPlain(a, b, y, inner, columns, first, end);
  }
}

at::Tensor halfOperandMatmul(const at::Tensor& a, const at::Tensor& b) {
  if (!readsHalvesAsTheyLie(a, b)) return floatMatmul(a, b.to(at::kFloat));
  const at::Tensor left = a.contiguous();
  const std::int64_t rows = a.size(-2);
  const std::int64_t inner = a.size(-1);
  const std::int64_t columns = b.size(-1);
  std::vector<std::int64_t> shape(a.sizes().begin(), a.sizes().end());
  shape.back() = columns;
  at::Tensor result = at::empty(shape, a.options());
  const std::int64_t batch = left.numel() / (rows * inner);
  const std::int64_t blocks = (columns + kHalfBlockColumns - 1) / kHalfBlockColumns;
  const std::int64_t grain =
      std::max<std::int64_t>(1, kLeastHalfShare / (inner * std::min(columns, kHalfBlockColumns)));
  const float* in = left.data_ptr<float>();
  const c10::Half* matrices = b.data_ptr<c10::Half>();
  float* out = result.data_ptr<float>();
  const Lanes lanes = widestLanes();
  at::parallel_for(0, batch * blocks, grain, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t piece = begin; piece < end; ++piece) {
      const std::int64_t matrix = piece / blocks;
      const std::int64_t first = (piece % blocks) * kHalfBlockColumns;
      const std::int64_t last = std::min(columns, first + kHalfBlockColumns);
      for (std::int64_t row = 0; row < rows; ++row) {
        halfColumnsProduct(in + (matrix * rows + row) * inner, matrices + matrix * inner * columns,
                           out + (matrix * rows + row) * columns, inner, columns, first, last, lanes);
      }
    }
  });
  return result;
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
