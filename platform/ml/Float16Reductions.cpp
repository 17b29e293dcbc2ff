#include "platform/ml/Float16Reductions.hpp"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "platform/ml/detail/ExponentialKernels.hpp"
#include "platform/ml/detail/WideVectors.hpp"

namespace platform {
namespace {

constexpr int kHalvesPerRun = 16;
constexpr int kSumLanes = 8;
constexpr std::uint16_t kNegativeInfinity = 0xFC00;

// e^x = 2^n · e^r with n the nearest integer to x / ln 2 and |r| ≤ ln 2 / 2, ln 2 in two
// parts so that r keeps double precision, and e^r from its Taylor series to the 13th power
// (the first term left out is under 2^-57). Inputs are first held within [kLowest, kHighest],
// where e^x is already zero or infinity in double.
constexpr double kHighest = 710.0;
constexpr double kLowest = -746.0;
constexpr double kLog2E = 1.4426950408889634;
constexpr double kLn2High = 0x1.62e42fefa39efp-1;
constexpr double kLn2Low = 0x1.abc9e3b39803fp-56;
// 1/k! for k = 13 down to 2.
constexpr double kTaylor[] = {1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0,
                              1.0 / 362880.0,     1.0 / 40320.0,     1.0 / 5040.0,     1.0 / 720.0,
                              1.0 / 120.0,        1.0 / 24.0,        1.0 / 6.0,        1.0 / 2.0};

// The plain form of every step of the wide one, in the same order. A NaN passes the clamps
// (the comparisons are false) and stays NaN through the arithmetic.
double exponentialOf(double x) {
  x = x > kHighest ? kHighest : x;
  x = x < kLowest ? kLowest : x;
  const double n = std::nearbyint(x * kLog2E);
  double r = std::fma(n, -kLn2High, x);
  r = std::fma(n, -kLn2Low, r);
  double p = kTaylor[0];
  for (int k = 1; k < 12; ++k) p = std::fma(p, r, kTaylor[k]);
  p = std::fma(p, r, 1.0);
  const double y = std::fma(p, r, 1.0);
  return n == n ? std::ldexp(y, static_cast<int>(n)) : y;
}

__attribute__((target("avx512f"))) inline __m512d exponentialOf(__m512d x) {
  // min/max return their second operand when either is NaN: the input's NaN survives. (The
  // masked forms: the plain ones start from an undefined vector, which GCC 12 warns of.)
  constexpr __mmask8 kAll = 0xFF;
  x = _mm512_mask_min_pd(x, kAll, _mm512_set1_pd(kHighest), x);
  x = _mm512_mask_max_pd(x, kAll, _mm512_set1_pd(kLowest), x);
  const __m512d scaled = _mm512_mul_pd(x, _mm512_set1_pd(kLog2E));
  const __m512d n =
      _mm512_mask_roundscale_pd(scaled, kAll, scaled, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m512d r = _mm512_fmadd_pd(n, _mm512_set1_pd(-kLn2High), x);
  r = _mm512_fmadd_pd(n, _mm512_set1_pd(-kLn2Low), r);
  __m512d p = _mm512_set1_pd(kTaylor[0]);
  for (int k = 1; k < 12; ++k) p = _mm512_fmadd_pd(p, r, _mm512_set1_pd(kTaylor[k]));
  p = _mm512_fmadd_pd(p, r, _mm512_set1_pd(1.0));
  const __m512d y = _mm512_fmadd_pd(p, r, _mm512_set1_pd(1.0));
  return _mm512_mask_scalef_pd(y, kAll, y, n);
}

// The same steps in four lanes. Without a scaling instruction, 2^n is applied as two powers
// of two each within the normal range (|n| ≤ 1076 here), so only the second product rounds,
// as the single scaling does.
__attribute__((target("avx2,fma"))) inline __m256d exponentialOf(__m256d x) {
  x = _mm256_min_pd(_mm256_set1_pd(kHighest), x);
  x = _mm256_max_pd(_mm256_set1_pd(kLowest), x);
  const __m256d n = _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(kLog2E)),
                                    _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m256d r = _mm256_fmadd_pd(n, _mm256_set1_pd(-kLn2High), x);
  r = _mm256_fmadd_pd(n, _mm256_set1_pd(-kLn2Low), r);
  __m256d p = _mm256_set1_pd(kTaylor[0]);
  for (int k = 1; k < 12; ++k) p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(kTaylor[k]));
  p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(1.0));
  const __m256d y = _mm256_fmadd_pd(p, r, _mm256_set1_pd(1.0));
  // n in two halves (a NaN's lanes give any powers: y is NaN there already).
  const __m128i whole = _mm256_cvtpd_epi32(n);
  const __m128i firstPower = _mm_srai_epi32(whole, 1);
  const __m128i secondPower = _mm_sub_epi32(whole, firstPower);
  return _mm256_mul_pd(_mm256_mul_pd(y, detail::powersOfTwo(firstPower)), detail::powersOfTwo(secondPower));
}

HalfMaximum largestPlain(const Float16* values, std::int64_t count) {
  HalfMaximum found{-std::numeric_limits<float>::infinity(), 0, false};
  for (std::int64_t i = 0; i < count; ++i) {
    const float value = values[i].toFloat();
    found.value = value > found.value ? value : found.value;
    found.sawNaN |= value != value;
  }
  for (std::int64_t i = 0; i < count; ++i) {
    // The value as it stands there: of two zeros, the first one's sign.
    if (values[i].toFloat() == found.value) return {values[i].toFloat(), i, found.sawNaN};
  }
  return found;
}

double sumPlain(const Float16* values, std::int64_t count, float shift) {
  double lanes[kSumLanes] = {};
  for (std::int64_t i = 0; i < count; ++i) {
    lanes[i % kSumLanes] += exponentialOf(static_cast<double>(values[i].toFloat() - shift));
  }
  double total = 0.0;
  for (const double lane : lanes) total += lane;
  return total;
}

// The 16 values from `i` on as floats; past `count`, negative infinity.
__attribute__((target("avx512f"))) inline __m512 runAt(const Float16* values, std::int64_t i,
                                                       std::int64_t count) {
  if (count - i >= kHalvesPerRun) {
    return _mm512_mask_cvtph_ps(_mm512_setzero_ps(), 0xFFFF,
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i)));
  }
  alignas(32) std::uint16_t last[kHalvesPerRun];
  std::fill_n(last, kHalvesPerRun, kNegativeInfinity);
  for (std::int64_t j = i; j < count; ++j) last[j - i] = values[j].bits;
  return _mm512_mask_cvtph_ps(_mm512_setzero_ps(), 0xFFFF,
                              _mm256_load_si256(reinterpret_cast<const __m256i*>(last)));
}

// The low (half 0) or high (half 1) eight floats of `values` in double. (The masked forms of
// the conversions here and above: the plain ones start from an undefined vector, which GCC 12
// warns of.)
template <int half>
__attribute__((target("avx512f"))) inline __m512d widened(__m512 values) {
  const __m256d bits = _mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), 0xF, _mm512_castps_pd(values), half);
  return _mm512_mask_cvtps_pd(_mm512_setzero_pd(), 0xFF, _mm256_castpd_ps(bits));
}

__attribute__((target("avx512f"))) HalfMaximum largestWide(const Float16* values, std::int64_t count) {
  __m512 largest = _mm512_set1_ps(-std::numeric_limits<float>::infinity());
  __mmask16 nan = 0;
  for (std::int64_t i = 0; i < count; i += kHalvesPerRun) {
    const __m512 run = runAt(values, i, count);
    largest = _mm512_mask_max_ps(largest, 0xFFFF, run, largest);  // a NaN in `run` is passed over
    nan |= _mm512_cmp_ps_mask(run, run, _CMP_UNORD_Q);
  }
  alignas(64) float lanes[kHalvesPerRun];
  _mm512_store_ps(lanes, largest);
  HalfMaximum found{-std::numeric_limits<float>::infinity(), 0, nan != 0};
  for (const float lane : lanes) found.value = lane > found.value ? lane : found.value;
  const __m512 wanted = _mm512_set1_ps(found.value);
  for (std::int64_t i = 0; i < count; i += kHalvesPerRun) {
    const __mmask16 equal = _mm512_cmp_ps_mask(runAt(values, i, count), wanted, _CMP_EQ_OQ);
    if (equal == 0) continue;
    const std::int64_t index = i + std::countr_zero(static_cast<unsigned>(equal));
    // Only padding equals the largest when no value is a number.
    if (index < count) found = {values[index].toFloat(), index, found.sawNaN};
    break;
  }
  return found;
}

__attribute__((target("avx512f"))) double sumWide(const Float16* values, std::int64_t count, float shift) {
  __m512d lanes = _mm512_setzero_pd();
  const __m512 shifts = _mm512_set1_ps(shift);
  for (std::int64_t i = 0; i < count; i += kHalvesPerRun) {
    const __m512 differences = _mm512_sub_ps(runAt(values, i, count), shifts);
    const __m512d low = widened<0>(differences);
    const __m512d high = widened<1>(differences);
    // Values past the end leave their lanes as they are.
    const std::int64_t left = count - i;
    const auto lowMask = static_cast<__mmask8>(left >= kSumLanes ? 0xFF : (1u << left) - 1);
    const auto highMask = static_cast<__mmask8>(
        left >= kHalvesPerRun ? 0xFF : (left <= kSumLanes ? 0 : (1u << (left - kSumLanes)) - 1));
    lanes = _mm512_mask_add_pd(lanes, lowMask, lanes, exponentialOf(low));
    lanes = _mm512_mask_add_pd(lanes, highMask, lanes, exponentialOf(high));
  }
  alignas(64) double each[kSumLanes];
  _mm512_store_pd(each, lanes);
  double total = 0.0;
  for (const double lane : each) total += lane;
  return total;
}

// The eight values from `i` on as floats; past `count`, negative infinity.
__attribute__((target("avx2,f16c"))) inline __m256 eightAt(const Float16* values, std::int64_t i,
                                                           std::int64_t count) {
  if (count - i >= kSumLanes)
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)));
  alignas(16) std::uint16_t last[kSumLanes];
  std::fill_n(last, kSumLanes, kNegativeInfinity);
  for (std::int64_t j = i; j < count; ++j) last[j - i] = values[j].bits;
  return _mm256_cvtph_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(last)));
}

__attribute__((target("avx2,f16c"))) HalfMaximum largestEight(const Float16* values, std::int64_t count) {
  __m256 largest = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
  __m256 nan = _mm256_setzero_ps();
  for (std::int64_t i = 0; i < count; i += kSumLanes) {
    const __m256 run = eightAt(values, i, count);
    largest = _mm256_max_ps(run, largest);  // a NaN in `run` is passed over
    nan = _mm256_or_ps(nan, _mm256_cmp_ps(run, run, _CMP_UNORD_Q));
  }
  alignas(32) float lanes[kSumLanes];
  _mm256_store_ps(lanes, largest);
  HalfMaximum found{-std::numeric_limits<float>::infinity(), 0, _mm256_movemask_ps(nan) != 0};
  for (const float lane : lanes) found.value = lane > found.value ? lane : found.value;
  const __m256 wanted = _mm256_set1_ps(found.value);
  for (std::int64_t i = 0; i < count; i += kSumLanes) {
    const int equal = _mm256_movemask_ps(_mm256_cmp_ps(eightAt(values, i, count), wanted, _CMP_EQ_OQ));
    if (equal == 0) continue;
    const std::int64_t index = i + std::countr_zero(static_cast<unsigned>(equal));
    // Only padding equals the largest when no value is a number.
    if (index < count) found = {values[index].toFloat(), index, found.sawNaN};
    break;
  }
  return found;
}

// Lanes 0-3 and 4-7 of the sum in two vectors of four.
__attribute__((target("avx2,fma,f16c"))) double sumEight(const Float16* values, std::int64_t count,
                                                         float shift) {
  __m256d low = _mm256_setzero_pd();
  __m256d high = _mm256_setzero_pd();
  const __m256 shifts = _mm256_set1_ps(shift);
  for (std::int64_t i = 0; i < count; i += kSumLanes) {
    const __m256 differences = _mm256_sub_ps(eightAt(values, i, count), shifts);
    // Values past the end add zero to their lanes.
    const std::int64_t left = count - i;
    const __m256i lane = _mm256_setr_epi64x(0, 1, 2, 3);
    const __m256d lowKept = _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set1_epi64x(left), lane));
    const __m256d highKept = _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set1_epi64x(left - 4), lane));
    low = _mm256_add_pd(
        low, _mm256_and_pd(lowKept, exponentialOf(_mm256_cvtps_pd(_mm256_castps256_ps128(differences)))));
    high = _mm256_add_pd(
        high, _mm256_and_pd(highKept, exponentialOf(_mm256_cvtps_pd(_mm256_extractf128_ps(differences, 1)))));
  }
  alignas(32) double each[kSumLanes];
  _mm256_store_pd(each, low);
  _mm256_store_pd(each + 4, high);
  double total = 0.0;
  for (const double lane : each) total += lane;
  return total;
}

}  // namespace

bool hasWideHalfReductions() { return detail::widestLanes() != detail::Lanes::one; }

HalfMaximum largestHalf(const Float16* values, std::int64_t count, bool wide) {
  if (wide && detail::widestLanes() == detail::Lanes::sixteen) return largestWide(values, count);
  if (wide && detail::widestLanes() == detail::Lanes::eight) return largestEight(values, count);
  return largestPlain(values, count);
}

double sumOfExponentials(const Float16* values, std::int64_t count, float shift, bool wide) {
  if (wide && detail::widestLanes() == detail::Lanes::sixteen) return sumWide(values, count, shift);
  if (wide && detail::widestLanes() == detail::Lanes::eight) return sumEight(values, count, shift);
  return sumPlain(values, count, shift);
}

}  // namespace platform
