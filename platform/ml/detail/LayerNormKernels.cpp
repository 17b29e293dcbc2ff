/*
 * Normalizes rows of floats to zero mean and unit variance, then applies an optional weight and
 * bias per element. `layerNorm`, registered as an operator, checks whether a call fits these
 * kernels, hands it to the library if not, and otherwise spreads its rows over the threads.
 * `normalizeLayerNormRows` picks the kernel for the lanes asked for, and `useLayerNormKernels`
 * points a graph's calls at the operator. A row's result depends on that row and the shared
 * parameters alone, so the split over threads does not change it.
 */
#include "platform/ml/detail/LayerNormKernels.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <immintrin.h>
#include <torch/library.h>

#include <cmath>

#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/WideVectors.hpp"

namespace platform::detail {
namespace {

// Rows per piece of work spread over the threads.
constexpr std::int64_t kRowsPerPiece = 4;

// Sums in 16 lanes, then the lanes added in a fixed order: the wide kernel's order, kept by
// the plain one so both give the same bits.
constexpr int kLanes = 16;

// Strictly from lane 0 up: float addition depends on order, so both kernels must finish their sums
// here to agree in every bit.
float laneTotal(const float* lanes) {
  float total = 0.0f;
  for (int lane = 0; lane < kLanes; ++lane) total += lanes[lane];
  return total;
}

// Forced inline so that the loop takes on the instruction set of the function it is inlined into;
// as a separate function it would be compiled without fused multiply-add.
[[gnu::always_inline]] inline void normalizeRows(const LayerNormRows& rows, std::int64_t first,
                                                 std::int64_t end) {
  const std::int64_t width = rows.width;
  for (std::int64_t row = first; row < end; ++row) {
    const float* in = rows.input + row * width;
    float* out = rows.output + row * width;
    float sums[kLanes] = {};
    for (std::int64_t i = 0; i < width; ++i) sums[i % kLanes] += in[i];
    const float mean = laneTotal(sums) / static_cast<float>(width);
    float squares[kLanes] = {};
    for (std::int64_t i = 0; i < width; ++i) {
      const float d = in[i] - mean;
      // Fused, with a single rounding, to match the wide kernel's `_mm512_fmadd_ps`; a separate
      // multiply and add could round differently.
      squares[i % kLanes] = std::fma(d, d, squares[i % kLanes]);
    }
    // The variance divides by the width, not width - 1, and epsilon is added under the root.
    // Ignoring epsilon, the row 1, 2, 3, 4 has mean 2.5, squares 5 and variance 1.25, so scale is
    // about 0.894 and the row becomes -1.342, -0.447, 0.447, 1.342.
    const float scale = 1.0f / std::sqrt(laneTotal(squares) / static_cast<float>(width) + rows.epsilon);
    for (std::int64_t i = 0; i < width; ++i) {
      const float normalized = (in[i] - mean) * scale;
      const float w = rows.weight ? rows.weight[i] : 1.0f;
      const float b = rows.bias ? rows.bias[i] : 0.0f;
      out[i] = std::fma(normalized, w, b);
    }
  }
}

// The plain loop compiled once for processors with fused multiply-add (where std::fma is one
// instruction instead of a library call) and once for any: the same bits either way.
void normalizePlain(const LayerNormRows& rows, std::int64_t first, std::int64_t end) {
  normalizeRows(rows, first, end);
}

__attribute__((target("avx2,fma"))) void normalizeFused(const LayerNormRows& rows, std::int64_t first,
                                                        std::int64_t end) {
  normalizeRows(rows, first, end);
}

// Follows the plain loop step by step, element i in lane i % 16. A row's tail is loaded under a
// mask, which neither reads past the row nor changes the sums, as the missing lanes add zero.
__attribute__((target("avx512f"))) void normalizeWide(const LayerNormRows& rows, std::int64_t first,
                                                      std::int64_t end) {
  const std::int64_t width = rows.width;
  for (std::int64_t row = first; row < end; ++row) {
    const float* in = rows.input + row * width;
    float* out = rows.output + row * width;
    __m512 sums = _mm512_setzero_ps();
    for (std::int64_t i = 0; i < width; i += kLanes) {
      sums = _mm512_add_ps(sums, _mm512_maskz_loadu_ps(lanesFrom(i, width), in + i));
    }
    alignas(64) float lanes[kLanes];
    _mm512_store_ps(lanes, sums);
    const float mean = laneTotal(lanes) / static_cast<float>(width);
    const __m512 means = _mm512_set1_ps(mean);
    __m512 squares = _mm512_setzero_ps();
    for (std::int64_t i = 0; i < width; i += kLanes) {
      const __mmask16 mask = lanesFrom(i, width);
      // Lanes past the row give zero differences.
      const __m512 d = _mm512_maskz_sub_ps(mask, _mm512_maskz_loadu_ps(mask, in + i), means);
      squares = _mm512_fmadd_ps(d, d, squares);
    }
    _mm512_store_ps(lanes, squares);
    const float scale = 1.0f / std::sqrt(laneTotal(lanes) / static_cast<float>(width) + rows.epsilon);
    const __m512 scales = _mm512_set1_ps(scale);
    const __m512 ones = _mm512_set1_ps(1.0f);
    const __m512 zeros = _mm512_setzero_ps();
    for (std::int64_t i = 0; i < width; i += kLanes) {
      const __mmask16 mask = lanesFrom(i, width);
      const __m512 normalized =
          _mm512_mul_ps(_mm512_sub_ps(_mm512_maskz_loadu_ps(mask, in + i), means), scales);
      const __m512 w = rows.weight ? _mm512_maskz_loadu_ps(mask, rows.weight + i) : ones;
      const __m512 b = rows.bias ? _mm512_maskz_loadu_ps(mask, rows.bias + i) : zeros;
      // Lanes past the row hold leftovers of the subtraction here; the masked store keeps them out
      // of the next row, which another thread may be writing.
      _mm512_mask_storeu_ps(out + i, mask, _mm512_fmadd_ps(normalized, w, b));
    }
  }
}

// The kernels work through raw float pointers and record nothing for autograd, so tensors that
// require gradients stay with the library.
bool takesOurs(const at::Tensor& tensor) {
  return tensor.scalar_type() == at::kFloat && tensor.layout() == at::kStrided && !tensor.requires_grad();
}

// An absent or undefined parameter fits. One that is present must have exactly one value per
// element of the row: nothing is broadcast.
bool fitsRow(const c10::optional<at::Tensor>& parameter, std::int64_t width) {
  return !parameter || !parameter->defined() ||
         (takesOurs(*parameter) && parameter->dim() == 1 && parameter->size(0) == width);
}

at::Tensor layerNorm(const at::Tensor& input, at::IntArrayRef shape, const c10::optional<at::Tensor>& weight,
                     const c10::optional<at::Tensor>& bias, double epsilon, bool cudnn) {
  // The order of the tests matters: `shape[0]` and `size(-1)` are read only once they are known to
  // exist. A zero width is turned away because the row count below divides by it.
  if (!takesOurs(input) || shape.size() != 1 || input.dim() < 1 || input.size(-1) != shape[0] ||
      shape[0] == 0 || !fitsRow(weight, shape[0]) || !fitsRow(bias, shape[0])) {
    return at::layer_norm(input, shape, weight, bias, epsilon, cudnn);
  }
  const at::Tensor x = input.contiguous();
  at::Tensor y = at::empty(x.sizes(), x.options());
  const std::int64_t width = shape[0];
  // All leading dimensions fold into rows: a 2 × 3 × 8 input normalized over 8 gives 6 rows. An
  // input with no rows gives 0, and the empty result is returned as it is.
  const std::int64_t count = x.numel() / width;
  // `rows` holds bare pointers, so these tensors, which may be fresh contiguous copies, must
  // outlive the parallel loop.
  const at::Tensor w = weight && weight->defined() ? weight->contiguous() : at::Tensor();
  const at::Tensor b = bias && bias->defined() ? bias->contiguous() : at::Tensor();
  const LayerNormRows rows{x.data_ptr<float>(),
                           y.data_ptr<float>(),
                           w.defined() ? w.data_ptr<float>() : nullptr,
                           b.defined() ? b.data_ptr<float>() : nullptr,
                           width,
                           static_cast<float>(epsilon)};
  at::parallel_for(0, count, kRowsPerPiece,
                   [&](std::int64_t first, std::int64_t end) { normalizeLayerNormRows(rows, first, end); });
  return y;
}

// The schema keeps the six arguments of `aten::layer_norm` in their order, and `layerNorm` must
// take its parameters to match.
TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.def(
      "layer_norm(Tensor input, int[] normalized_shape, Tensor? weight=None, Tensor? bias=None, "
      "float eps=1e-05, bool cudnn_enable=True) -> Tensor",
      &layerNorm);
}

}  // namespace

// Each case runs its instruction set directly, so `lanes` must be one the processor supports.
// Calls may run at once on ranges of rows that do not overlap.
void normalizeLayerNormRows(const LayerNormRows& rows, std::int64_t first, std::int64_t end, Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return normalizeWide(rows, first, end);
    case Lanes::eight:
      return normalizeFused(rows, first, end);
    case Lanes::one:
      return normalizePlain(rows, first, end);
  }
}

// Calls need no sorting out beforehand, since `layerNorm` passes on those it does not take. The
// name must stay the one registered above.
int useLayerNormKernels(torch::jit::Graph& graph) {
  return routeEach(graph, "aten::layer_norm", 6, "quedra::layer_norm");
}

}  // namespace platform::detail
