#include "platform/ml/detail/SingleRowProduct.hpp"

#include <ATen/Parallel.h>
#include <immintrin.h>

#include <algorithm>

#include "platform/ml/detail/WideVectors.hpp"

namespace platform::detail {
namespace {

// The least weight a thread's share holds (in floats): below it, waking a thread costs more
// than the reads it takes over.
constexpr std::int64_t kLeastShare = 32 * 1024;

// The sum of the 16 lanes, halves first, as the compiler's reduction adds them; its header's
// form starts from an undefined vector, which the compiler then warns of as uninitialized.
__attribute__((target("avx512f"), always_inline)) inline float laneSum(__m512 v) {
  const __m512d both = _mm512_castps_pd(v);
  const __m256 high = _mm256_castpd_ps(_mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), 0xF, both, 1));
  const __m256 low = _mm256_castpd_ps(_mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), 0xF, both, 0));
  const __m256 eight = _mm256_add_ps(high, low);
  const __m128 four = _mm_add_ps(_mm256_extractf128_ps(eight, 1), _mm256_castps256_ps128(eight));
  const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
  return _mm_cvtss_f32(two) + _mm_cvtss_f32(_mm_shuffle_ps(two, two, 1));
}

// One output's dot product: its weight row read from start to end, one stream the memory's
// prefetchers follow, into four sums of 16 lanes (64 inputs a step), the last inputs masked.
// Rows read side by side, four streams at once, came at half the rate on one thread.
__attribute__((target("avx512f"))) float rowDot(const float* x, const float* row, std::int64_t inputs) {
  __m512 sums[4] = {_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps()};
  std::int64_t i = 0;
  for (; i + 64 <= inputs; i += 64) {
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
      sums[k] = _mm512_fmadd_ps(_mm512_loadu_ps(x + i + 16 * k), _mm512_loadu_ps(row + i + 16 * k), sums[k]);
  }
  for (int k = 0; i < inputs; i += 16, ++k) {
    const __mmask16 lanes = lanesFrom(i, inputs);
    sums[k] =
        _mm512_fmadd_ps(_mm512_maskz_loadu_ps(lanes, x + i), _mm512_maskz_loadu_ps(lanes, row + i), sums[k]);
  }
  return laneSum(_mm512_add_ps(_mm512_add_ps(sums[0], sums[1]), _mm512_add_ps(sums[2], sums[3])));
}

}  // namespace

void singleRowProduct(const float* x, const float* weight, const float* bias, float* y, std::int64_t inputs,
                      std::int64_t outputs) {
  const std::int64_t grain = std::max<std::int64_t>(1, kLeastShare / std::max<std::int64_t>(1, inputs));
  at::parallel_for(0, outputs, grain, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t o = begin; o < end; ++o)
      y[o] = rowDot(x, weight + o * inputs, inputs) + (bias ? bias[o] : 0.0F);
  });
}

}  // namespace platform::detail
