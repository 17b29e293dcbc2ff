#include "platform/ml/detail/SingleRowProduct.hpp"

#include <ATen/Parallel.h>
#include <immintrin.h>

#include <algorithm>

#include "platform/ml/detail/WideVectors.hpp"

namespace platform::detail {
namespace {

// Outputs computed together: their weight rows stream side by side, each input load serving
// all of them.
constexpr std::int64_t kRowsTogether = 4;
// The least weight a thread's share holds (in floats): below it, waking a thread costs more
// than the reads it takes over.
constexpr std::int64_t kLeastShare = 32 * 1024;

// `Rows` outputs from `first` on.
template <std::int64_t Rows>
__attribute__((target("avx512f"))) void rowsTogether(const float* x, const float* weight, const float* bias,
                                                     float* y, std::int64_t inputs, std::int64_t first) {
  // Unrolled, so that the sums stay in registers.
  __m512 sums[Rows];
#pragma GCC unroll 4
  for (std::int64_t r = 0; r < Rows; ++r) sums[r] = _mm512_setzero_ps();
  for (std::int64_t i = 0; i < inputs; i += 16) {
    const __mmask16 lanes = lanesFrom(i, inputs);
    const __m512 in = _mm512_maskz_loadu_ps(lanes, x + i);
#pragma GCC unroll 4
    for (std::int64_t r = 0; r < Rows; ++r) {
      sums[r] = _mm512_fmadd_ps(in, _mm512_maskz_loadu_ps(lanes, weight + (first + r) * inputs + i), sums[r]);
    }
  }
#pragma GCC unroll 4
  for (std::int64_t r = 0; r < Rows; ++r) {
    y[first + r] = _mm512_reduce_add_ps(sums[r]) + (bias ? bias[first + r] : 0.0f);
  }
}

}  // namespace

void singleRowProduct(const float* x, const float* weight, const float* bias, float* y, std::int64_t inputs,
                      std::int64_t outputs) {
  const std::int64_t groups = (outputs + kRowsTogether - 1) / kRowsTogether;
  const std::int64_t grain =
      std::max<std::int64_t>(1, kLeastShare / std::max<std::int64_t>(1, inputs * kRowsTogether));
  at::parallel_for(0, groups, grain, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t group = begin; group < end; ++group) {
      const std::int64_t first = group * kRowsTogether;
      if (outputs - first >= kRowsTogether) {
        rowsTogether<kRowsTogether>(x, weight, bias, y, inputs, first);
      } else {
        for (std::int64_t row = first; row < outputs; ++row) rowsTogether<1>(x, weight, bias, y, inputs, row);
      }
    }
  });
}

}  // namespace platform::detail
