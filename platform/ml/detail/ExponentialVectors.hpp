// The exponential of the elementwise kernels, for one float, 16 and 8 lanes: inline, for
// kernels that take it inside their own loops (an LSTM step's gates). The three forms give
// the same bits (ExponentialKernels.hpp).
#pragma once

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/ml/detail/WideVectors.hpp"

// In a namespace of their own: the constants' short names would clash with other files'
// file-local ones in a unity build.
namespace platform::detail::exponentials {

// e^x = 2^n · e^r with n the nearest integer to x / ln 2 and |r| ≤ ln 2 / 2; ln 2 in two parts
// so that x - n · ln 2 is exact to float precision, and e^r from a degree-6 minimax
// polynomial. Inputs are first held within [kLowest, kHighest], where e^x is already zero or
// infinity in float; the power of two is applied in one rounding, so denormal results are
// correctly placed.
constexpr float kHighest = 89.0f;
constexpr float kLowest = -104.0f;
constexpr float kLog2E = 1.44269504088896341f;
constexpr float kLn2High = 0.693359375f;
constexpr float kLn2Low = -2.12194440e-4f;
constexpr float kP0 = 1.9875691500e-4f;
constexpr float kP1 = 1.3981999507e-3f;
constexpr float kP2 = 8.3334519073e-3f;
constexpr float kP3 = 4.1665795894e-2f;
constexpr float kP4 = 1.6666665459e-1f;
constexpr float kP5 = 5.0000001201e-1f;

// Adding and taking away 1.5 · 2^23 rounds a float of magnitude under 2^22 to the nearest
// integer, ties to even, as the vector rounding does.
constexpr float kRounder = 12582912.0f;

// The plain form of every step below, in the same order; each step its own statement, so
// that no compiler fuses a product and a sum the vector code keeps apart. A NaN passes the
// clamps (the comparisons are false) and stays NaN through the arithmetic. The power of two
// is applied in double, where the product is exact, so the one rounding is the conversion
// to float, as in the vector scaling.
[[gnu::always_inline]] inline float exponentialOf(float x) {
  x = x > kHighest ? kHighest : x;
  x = x < kLowest ? kLowest : x;
  const float scaled = x * kLog2E;
  const float shifted = scaled + kRounder;
  const float n = shifted - kRounder;
  float r = std::fma(n, -kLn2High, x);
  r = std::fma(n, -kLn2Low, r);
  float p = std::fma(kP0, r, kP1);
  p = std::fma(p, r, kP2);
  p = std::fma(p, r, kP3);
  p = std::fma(p, r, kP4);
  p = std::fma(p, r, kP5);
  const float rr = r * r;
  const float q = std::fma(p, rr, r);
  const float y = q + 1.0f;
  const std::int32_t whole = n == n ? static_cast<std::int32_t>(n) : 0;  // a NaN's y is NaN already
  const auto power = std::bit_cast<double>(static_cast<std::uint64_t>(whole + 1023) << 52);
  return static_cast<float>(static_cast<double>(y) * power);
}

__attribute__((target("avx512f"))) inline __m512 exponentialOf(__m512 x) {
  // min/max return their second operand when either is NaN: the input's NaN survives. (The
  // masked forms: the plain ones start from an undefined vector, which GCC 12 warns of.)
  constexpr __mmask16 kAll = 0xFFFF;
  x = _mm512_mask_min_ps(x, kAll, _mm512_set1_ps(kHighest), x);
  x = _mm512_mask_max_ps(x, kAll, _mm512_set1_ps(kLowest), x);
  const __m512 scaled = _mm512_mul_ps(x, _mm512_set1_ps(kLog2E));
  const __m512 n =
      _mm512_mask_roundscale_ps(scaled, kAll, scaled, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m512 r = _mm512_fmadd_ps(n, _mm512_set1_ps(-kLn2High), x);
  r = _mm512_fmadd_ps(n, _mm512_set1_ps(-kLn2Low), r);
  __m512 p = _mm512_fmadd_ps(_mm512_set1_ps(kP0), r, _mm512_set1_ps(kP1));
  p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(kP2));
  p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(kP3));
  p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(kP4));
  p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(kP5));
  const __m512 rr = _mm512_mul_ps(r, r);
  const __m512 y = _mm512_add_ps(_mm512_fmadd_ps(p, rr, r), _mm512_set1_ps(1.0f));
  return _mm512_mask_scalef_ps(y, kAll, y, n);
}

__attribute__((target("avx2,fma"))) inline __m256 exponentialOf(__m256 x) {
  x = _mm256_min_ps(_mm256_set1_ps(kHighest), x);
  x = _mm256_max_ps(_mm256_set1_ps(kLowest), x);
  const __m256 n = _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(kLog2E)),
                                   _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m256 r = _mm256_fmadd_ps(n, _mm256_set1_ps(-kLn2High), x);
  r = _mm256_fmadd_ps(n, _mm256_set1_ps(-kLn2Low), r);
  __m256 p = _mm256_fmadd_ps(_mm256_set1_ps(kP0), r, _mm256_set1_ps(kP1));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(kP2));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(kP3));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(kP4));
  p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(kP5));
  const __m256 rr = _mm256_mul_ps(r, r);
  const __m256 y = _mm256_add_ps(_mm256_fmadd_ps(p, rr, r), _mm256_set1_ps(1.0f));
  // Where every result is a normal float, 2^n as a float scales y exactly. Otherwise 2^n is
  // applied in double, where the product is exact, and rounded once to float; a NaN's n
  // converts to garbage there, but its y is NaN already.
  const __m256i whole = _mm256_cvtps_epi32(n);
  const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(whole, _mm256_set1_epi32(127)),
                                          _mm256_cmpgt_epi32(_mm256_set1_epi32(-125), whole));
  if (_mm256_testz_si256(outside, outside)) {
    return _mm256_mul_ps(
        y, _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(whole, _mm256_set1_epi32(127)), 23)));
  }
  const __m128 low = _mm256_cvtpd_ps(
      _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(y)), powersOfTwo(_mm256_castsi256_si128(whole))));
  const __m128 high = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(y, 1)),
                                                    powersOfTwo(_mm256_extracti128_si256(whole, 1))));
  return _mm256_set_m128(high, low);
}

}  // namespace platform::detail::exponentials
