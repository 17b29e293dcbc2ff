#include "platform/ml/detail/HalfRowProduct.hpp"

#include <ATen/Parallel.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace platform::detail {
namespace {

// The least weight a thread's share holds (in values): below it, waking a thread costs more
// than the reads it takes over.
constexpr std::int64_t kLeastShare = 64 * 1024;

__attribute__((target("avx512f"))) inline __m512 sixteenAt(const c10::Half* at) {
  return _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
}

__attribute__((target("avx2,f16c"))) inline __m256 eightAt(const c10::Half* at) {
  return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

__attribute__((target("avx2"))) inline float laneSum(__m256 v) {
  const __m128 four = _mm_add_ps(_mm256_extractf128_ps(v, 1), _mm256_castps256_ps128(v));
  const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
  return _mm_cvtss_f32(two) + _mm_cvtss_f32(_mm_shuffle_ps(two, two, 1));
}

// The inputs past the last whole vector, one at a time.
inline float tailDot(const float* x, const c10::Half* row, std::int64_t from, std::int64_t inputs) {
  float sum = 0.0F;
  for (std::int64_t i = from; i < inputs; ++i) sum = std::fma(x[i], static_cast<float>(row[i]), sum);
  return sum;
}

// One output's dot product in four sums of 16 lanes (64 inputs a step), then single vectors.
__attribute__((target("avx512f"))) float dotSixteen(const float* x, const c10::Half* row,
                                                    std::int64_t inputs) {
  __m512 sums[4] = {_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps()};
  std::int64_t i = 0;
  for (; i + 64 <= inputs; i += 64) {
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
      sums[k] = _mm512_fmadd_ps(_mm512_loadu_ps(x + i + 16 * k), sixteenAt(row + i + 16 * k), sums[k]);
  }
  for (; i + 16 <= inputs; i += 16)
    sums[0] = _mm512_fmadd_ps(_mm512_loadu_ps(x + i), sixteenAt(row + i), sums[0]);
  const __m512 all = _mm512_add_ps(_mm512_add_ps(sums[0], sums[1]), _mm512_add_ps(sums[2], sums[3]));
  const __m256 eight = _mm256_add_ps(_mm512_castps512_ps256(all),
                                     _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(all), 1)));
  return laneSum(eight) + tailDot(x, row, i, inputs);
}

// The same in four sums of 8 lanes (32 inputs a step).
__attribute__((target("avx2,fma,f16c"))) float dotEight(const float* x, const c10::Half* row,
                                                        std::int64_t inputs) {
  __m256 sums[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
  std::int64_t i = 0;
  for (; i + 32 <= inputs; i += 32) {
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
      sums[k] = _mm256_fmadd_ps(_mm256_loadu_ps(x + i + 8 * k), eightAt(row + i + 8 * k), sums[k]);
  }
  for (; i + 8 <= inputs; i += 8)
    sums[0] = _mm256_fmadd_ps(_mm256_loadu_ps(x + i), eightAt(row + i), sums[0]);
  return laneSum(_mm256_add_ps(_mm256_add_ps(sums[0], sums[1]), _mm256_add_ps(sums[2], sums[3]))) +
         tailDot(x, row, i, inputs);
}

float dotPlain(const float* x, const c10::Half* row, std::int64_t inputs) {
  return tailDot(x, row, 0, inputs);
}

using Dot = float (*)(const float*, const c10::Half*, std::int64_t);

Dot dotFor(Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return dotSixteen;
    case Lanes::eight:
      return dotEight;
    case Lanes::one:
      break;
  }
  return dotPlain;
}

}  // namespace

bool takesHalfRowProducts() {
  static const bool takes =
      widestLanes() == Lanes::sixteen || (widestLanes() == Lanes::eight && __builtin_cpu_supports("f16c"));
  return takes;
}

void halfRowProduct(const float* x, std::int64_t rows, const c10::Half* weight, const float* bias, float* y,
                    std::int64_t inputs, std::int64_t outputs, Lanes lanes) {
  const Dot dot = dotFor(lanes);
  const std::int64_t grain =
      std::max<std::int64_t>(1, kLeastShare / std::max<std::int64_t>(1, inputs * rows));
  at::parallel_for(0, outputs, grain, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t o = begin; o < end; ++o) {
      const c10::Half* row = weight + o * inputs;
      const float added = bias ? bias[o] : 0.0F;
      for (std::int64_t r = 0; r < rows; ++r) y[r * outputs + o] = dot(x + r * inputs, row, inputs) + added;
    }
  });
}

}  // namespace platform::detail
