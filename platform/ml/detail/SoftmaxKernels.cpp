#include "platform/ml/detail/SoftmaxKernels.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <immintrin.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/library.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/WideVectors.hpp"

namespace platform::detail {
namespace {

// Rows per piece of work spread over the threads.
constexpr std::int64_t kRowsPerPiece = 8;

constexpr int kLanes = 16;

float largestPlain(const float* row, std::int64_t width) {
  float largest = -std::numeric_limits<float>::infinity();
  for (std::int64_t i = 0; i < width; ++i) largest = row[i] > largest ? row[i] : largest;
  return largest;
}

// The values of `row` from `first` on added into their lanes, then the lanes in order.
double totalOf(double (&lanes)[kLanes], const float* row, std::int64_t first, std::int64_t width) {
  for (std::int64_t i = first; i < width; ++i) lanes[i % kLanes] += static_cast<double>(row[i]);
  double total = 0.0;
  for (const double lane : lanes) total += lane;
  return total;
}

// Sums in double, in 16 lanes (element i into lane i mod 16), the lanes then added in order:
// the wide kernel's order. In double the sum adds next to nothing to the rounding of each
// e^x, which then decides the result's accuracy.
double sumPlain(const float* row, std::int64_t width) {
  double lanes[kLanes] = {};
  return totalOf(lanes, row, 0, width);
}

// (The masked forms of the conversions and shuffles: the plain ones start from an undefined
// vector, which GCC 12 warns of.)
constexpr __mmask8 kAllEight = 0xFF;

__attribute__((target("avx512f"))) inline __m512d widened(__m256 values) {
  return _mm512_mask_cvtps_pd(_mm512_setzero_pd(), kAllEight, values);
}

__attribute__((target("avx512f"))) inline __m256 narrowed(__m512d values) {
  return _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), kAllEight, values);
}

// (A NaN among the values may be passed over here; it still makes the row's sum NaN.)
__attribute__((target("avx512f"))) float largestWide(const float* row, std::int64_t width) {
  __m512 largest = _mm512_set1_ps(-std::numeric_limits<float>::infinity());
  for (std::int64_t i = 0; i < width; i += kLanes) {
    // The last run's load is masked too: it must not read past the row's end.
    const __mmask16 mask = lanesFrom(i, width);
    largest = _mm512_mask_max_ps(largest, mask, largest, _mm512_maskz_loadu_ps(mask, row + i));
  }
  alignas(64) float lanes[kLanes];
  _mm512_store_ps(lanes, largest);
  return largestPlain(lanes, kLanes);
}

__attribute__((target("avx512f"))) double sumWide(const float* row, std::int64_t width) {
  __m512d low = _mm512_setzero_pd();   // lanes 0-7
  __m512d high = _mm512_setzero_pd();  // lanes 8-15
  std::int64_t i = 0;
  for (; i + kLanes <= width; i += kLanes) {
    low = _mm512_add_pd(low, widened(_mm256_loadu_ps(row + i)));
    high = _mm512_add_pd(high, widened(_mm256_loadu_ps(row + i + 8)));
  }
  alignas(64) double lanes[kLanes];
  _mm512_store_pd(lanes, low);
  _mm512_store_pd(lanes + 8, high);
  return totalOf(lanes, row, i, width);
}

__attribute__((target("avx512f"))) void shiftWide(const float* in, float* out, std::int64_t width, float by) {
  const __m512 shift = _mm512_set1_ps(by);
  for (std::int64_t i = 0; i < width; i += kLanes) {
    const __mmask16 lanes = lanesFrom(i, width);
    _mm512_mask_storeu_ps(out + i, lanes, _mm512_sub_ps(_mm512_maskz_loadu_ps(lanes, in + i), shift));
  }
}

// Each value divided in double and rounded once.
__attribute__((target("avx512f"))) void divideWide(float* row, std::int64_t width, double by) {
  const __m512d divisor = _mm512_set1_pd(by);
  std::int64_t i = 0;
  for (; i + 8 <= width; i += 8) {
    _mm256_storeu_ps(row + i, narrowed(_mm512_div_pd(widened(_mm256_loadu_ps(row + i)), divisor)));
  }
  for (; i < width; ++i) row[i] = static_cast<float>(static_cast<double>(row[i]) / by);
}

void shiftPlain(const float* in, float* out, std::int64_t width, float by) {
  for (std::int64_t i = 0; i < width; ++i) out[i] = in[i] - by;
}

void dividePlain(float* row, std::int64_t width, double by) {
  for (std::int64_t i = 0; i < width; ++i) row[i] = static_cast<float>(static_cast<double>(row[i]) / by);
}

// The 8-lane forms, for processors with AVX2 but not AVX-512: the same operations in the
// same order, so the same bits.
__attribute__((target("avx2"))) float largestHalf(const float* row, std::int64_t width) {
  __m256 largest = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
  std::int64_t i = 0;
  for (; i + 8 <= width; i += 8) largest = _mm256_max_ps(largest, _mm256_loadu_ps(row + i));
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, largest);
  const float head = largestPlain(lanes, 8);
  const float tail = largestPlain(row + i, width - i);
  return tail > head ? tail : head;
}

// The wide kernel's 16 lanes of double, four to a vector.
__attribute__((target("avx2"))) double sumHalf(const float* row, std::int64_t width) {
  __m256d sums[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
  std::int64_t i = 0;
  for (; i + kLanes <= width; i += kLanes) {
#pragma GCC unroll 4
    for (int part = 0; part < 4; ++part) {
      sums[part] = _mm256_add_pd(sums[part], _mm256_cvtps_pd(_mm_loadu_ps(row + i + 4 * part)));
    }
  }
  alignas(32) double lanes[kLanes];
  for (int part = 0; part < 4; ++part) _mm256_store_pd(lanes + 4 * part, sums[part]);
  return totalOf(lanes, row, i, width);
}

__attribute__((target("avx2"))) void shiftHalf(const float* in, float* out, std::int64_t width, float by) {
  const __m256 shift = _mm256_set1_ps(by);
  std::int64_t i = 0;
  for (; i + 8 <= width; i += 8) _mm256_storeu_ps(out + i, _mm256_sub_ps(_mm256_loadu_ps(in + i), shift));
  shiftPlain(in + i, out + i, width - i, by);
}

__attribute__((target("avx2"))) void divideHalf(float* row, std::int64_t width, double by) {
  const __m256d divisor = _mm256_set1_pd(by);
  std::int64_t i = 0;
  for (; i + 4 <= width; i += 4) {
    _mm_storeu_ps(row + i, _mm256_cvtpd_ps(_mm256_div_pd(_mm256_cvtps_pd(_mm_loadu_ps(row + i)), divisor)));
  }
  dividePlain(row + i, width - i, by);
}

// A row's four passes for one vector width. The largest value is exact whatever the order,
// so only the sum needs the lanes' order.
struct RowKernels {
  float (*largest)(const float*, std::int64_t);
  void (*shift)(const float*, float*, std::int64_t, float);
  double (*sum)(const float*, std::int64_t);
  void (*divide)(float*, std::int64_t, double);
};

RowKernels rowKernels(Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return {largestWide, shiftWide, sumWide, divideWide};
    case Lanes::eight:
      return {largestHalf, shiftHalf, sumHalf, divideHalf};
    case Lanes::one:
      break;
  }
  return {largestPlain, shiftPlain, sumPlain, dividePlain};
}

void softmaxRow(const float* in, float* out, std::int64_t width, Lanes lanes, const RowKernels& kernels) {
  kernels.shift(in, out, width, kernels.largest(in, width));
  exponential(out, out, width, lanes);
  kernels.divide(out, width, kernels.sum(out, width));
}

// The largest of `width` weights and its index: the first one, or the first NaN, as the
// tensor library's max picks them.
std::pair<float, std::int64_t> largestWeight(const float* row, std::int64_t width) {
  std::pair<float, std::int64_t> best{row[0], 0};
  for (std::int64_t i = 0; i < width && !std::isnan(best.first); ++i) {
    if (row[i] > best.first || std::isnan(row[i])) best = {row[i], i};
  }
  return best;
}

// `torch.max(torch.softmax(input, dim, type), maxDim, keepdim)`: on these kernels, without the
// weights as a tensor, for floats where both are over the last dimension; else the same steps
// as written.
std::tuple<at::Tensor, at::Tensor> softmaxMax(const at::Tensor& input, std::int64_t dim,
                                              c10::optional<at::ScalarType> type, std::int64_t maxDim,
                                              bool keepdim) {
  const auto last = [&](std::int64_t d) { return input.dim() > 0 && (d == -1 || d == input.dim() - 1); };
  if (type || input.scalar_type() != at::kFloat || input.layout() != at::kStrided || input.requires_grad() ||
      !last(dim) || !last(maxDim) || input.numel() == 0) {
    return at::max(softmaxOfRows(input, dim, type), maxDim, keepdim);
  }
  const at::Tensor x = input.contiguous();
  const std::int64_t width = x.size(-1);
  const std::int64_t rows = x.numel() / width;
  std::vector<std::int64_t> shape(x.sizes().begin(), x.sizes().end() - 1);
  if (keepdim) shape.push_back(1);
  at::Tensor values = at::empty(shape, x.options());
  at::Tensor indices = at::empty(shape, x.options().dtype(at::kLong));
  const float* in = x.data_ptr<float>();
  float* largest = values.data_ptr<float>();
  std::int64_t* index = indices.data_ptr<std::int64_t>();
  const Lanes lanes = widestLanes();
  at::parallel_for(0, rows, kRowsPerPiece, [&](std::int64_t first, std::int64_t end) {
    std::vector<float> weights(static_cast<std::size_t>(width));
    for (std::int64_t row = first; row < end; ++row) {
      softmaxRows(in + row * width, weights.data(), 1, width, lanes);
      std::tie(largest[row], index[row]) = largestWeight(weights.data(), width);
    }
  });
  return {values, indices};
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.def("softmax(Tensor self, int dim, ScalarType? dtype=None) -> Tensor", &softmaxOfRows);
  library.def(
      "softmax_max(Tensor self, int dim, ScalarType? dtype, int max_dim, bool keepdim) -> (Tensor, Tensor)",
      &softmaxMax);
}

// Replaces each max over a softmax that nothing else reads by one call of softmaxMax.
int fuseSoftmaxMaxima(torch::jit::Graph& graph) {
  static const c10::Symbol softmax = c10::Symbol::fromQualString("aten::softmax");
  static const c10::Symbol max = c10::Symbol::fromQualString("aten::max");
  static const c10::Symbol fused = c10::Symbol::fromQualString("quedra::softmax_max");
  int replaced = 0;
  forEachNode(*graph.block(), [&](torch::jit::Node& node) {
    // The max over a dimension given by its index (not by its name).
    if (node.kind() != max || node.inputs().size() != 3 || node.outputs().size() != 2 ||
        node.input(1)->type()->kind() != c10::TypeKind::IntType) {
      return;
    }
    torch::jit::Node* weights = node.input(0)->node();
    if (weights->kind() != softmax || weights->inputs().size() != 3 || weights->outputs().size() != 1 ||
        weights->output()->uses().size() != 1) {
      return;
    }
    torch::jit::Node* call = graph.create(
        fused, {weights->input(0), weights->input(1), weights->input(2), node.input(1), node.input(2)}, 2);
    call->insertBefore(&node);
    for (std::size_t i = 0; i < 2; ++i) {
      call->output(i)->setType(node.output(i)->type());
      node.output(i)->replaceAllUsesWith(call->output(i));
    }
    node.destroy();
    weights->destroy();
    ++replaced;
  });
  return replaced;
}

}  // namespace

void softmaxRows(const float* in, float* out, std::int64_t rows, std::int64_t width, Lanes lanes) {
  const RowKernels kernels = rowKernels(lanes);
  for (std::int64_t row = 0; row < rows; ++row) {
    softmaxRow(in + row * width, out + row * width, width, lanes, kernels);
  }
}

at::Tensor softmaxOfRows(const at::Tensor& input, std::int64_t dim, c10::optional<at::ScalarType> type) {
  const bool lastDimension = input.dim() > 0 && (dim == -1 || dim == input.dim() - 1);
  if (type || input.scalar_type() != at::kFloat || input.layout() != at::kStrided || input.requires_grad() ||
      !lastDimension || input.numel() == 0) {
    return at::softmax(input, dim, type);
  }
  const at::Tensor x = input.contiguous();
  at::Tensor y = at::empty(x.sizes(), x.options());
  const std::int64_t width = x.size(-1);
  const std::int64_t rows = x.numel() / width;
  const float* in = x.data_ptr<float>();
  float* out = y.data_ptr<float>();
  const Lanes lanes = widestLanes();
  at::parallel_for(0, rows, kRowsPerPiece, [&](std::int64_t first, std::int64_t end) {
    softmaxRows(in + first * width, out + first * width, end - first, width, lanes);
  });
  return y;
}

int useSoftmaxKernels(torch::jit::Graph& graph) {
  const int fused = fuseSoftmaxMaxima(graph);
  return fused + routeEach(graph, "aten::softmax", 3, "quedra::softmax");
}

}  // namespace platform::detail
