/*
 * Applies the exponential, SiLU, sigmoid and a sigmoid gate to arrays of floats, 16, 8 or one
 * value at a time. Each formula is written once per vector width on top of the matching
 * exponentialOf, and loop templates carry it over the array. The public functions only choose the
 * loop by `lanes`. They do not check it against the processor, so a caller must not pass more than
 * widestLanes() returns.
 */
#include "platform/ml/detail/ExponentialKernels.hpp"

#include <immintrin.h>

#include "platform/ml/detail/ExponentialVectors.hpp"
#include "platform/ml/detail/WideVectors.hpp"

namespace platform::detail {
namespace {

using exponentials::exponentialOf;

// This is x times its sigmoid, done with a single division: at 0 it gives 0 / (1 + 1) = 0, where
// the sigmoid gives 0.5.
[[gnu::always_inline]] inline float siluOf(float x) { return x / (1.0f + exponentialOf(-x)); }
[[gnu::always_inline]] inline float sigmoidOf(float x) { return 1.0f / (1.0f + exponentialOf(-x)); }

// Flips the sign bit through the integer xor, because the float form needs AVX-512DQ and this
// function is compiled for AVX-512F alone.
__attribute__((target("avx512f"))) inline __m512 negated(__m512 x) {
  return _mm512_castsi512_ps(
      _mm512_xor_si512(_mm512_castps_si512(x), _mm512_set1_epi32(static_cast<int>(0x80000000u))));
}

__attribute__((target("avx512f"))) inline __m512 sigmoidOf(__m512 x) {
  const __m512 one = _mm512_set1_ps(1.0f);
  return _mm512_div_ps(one, _mm512_add_ps(one, exponentialOf(negated(x))));
}

__attribute__((target("avx512f"))) inline __m512 siluOf(__m512 x) {
  return _mm512_div_ps(x, _mm512_add_ps(_mm512_set1_ps(1.0f), exponentialOf(negated(x))));
}

// `f` over runs of 16 values, the last run masked.
template <__m512 (*f)(__m512)>
__attribute__((target("avx512f"))) inline void eachWide(const float* in, float* out, std::int64_t count) {
  // For 37 values, two full runs cover 0 to 31 and the mask covers the last 5. The masked load and
  // store touch no memory past `count`, and the unused lanes compute on zeros that are never
  // stored. Each run is loaded before it is stored, so `out` may be `in` itself.
  std::int64_t i = 0;
  for (; i + 16 <= count; i += 16) _mm512_storeu_ps(out + i, f(_mm512_loadu_ps(in + i)));
  if (i < count) {
    const __mmask16 lanes = lanesFrom(i, count);
    _mm512_mask_storeu_ps(out + i, lanes, f(_mm512_maskz_loadu_ps(lanes, in + i)));
  }
}

__attribute__((target("avx512f"))) void gatedWide(const float* a, const float* b, float* out,
                                                  std::int64_t count) {
  std::int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    _mm512_storeu_ps(out + i, _mm512_mul_ps(_mm512_loadu_ps(a + i), sigmoidOf(_mm512_loadu_ps(b + i))));
  }
  // Both inputs are loaded under the same mask, as either array may end at `count`.
  if (i < count) {
    const __mmask16 lanes = lanesFrom(i, count);
    const __m512 gate = sigmoidOf(_mm512_maskz_loadu_ps(lanes, b + i));
    _mm512_mask_storeu_ps(out + i, lanes, _mm512_mul_ps(_mm512_maskz_loadu_ps(lanes, a + i), gate));
  }
}

// -0.0f has only its sign bit set, so the xor flips the sign and nothing else.
__attribute__((target("avx2,fma"))) inline __m256 negated(__m256 x) {
  return _mm256_xor_ps(x, _mm256_set1_ps(-0.0f));
}

__attribute__((target("avx2,fma"))) inline __m256 sigmoidOf(__m256 x) {
  const __m256 one = _mm256_set1_ps(1.0f);
  return _mm256_div_ps(one, _mm256_add_ps(one, exponentialOf(negated(x))));
}

__attribute__((target("avx2,fma"))) inline __m256 siluOf(__m256 x) {
  return _mm256_div_ps(x, _mm256_add_ps(_mm256_set1_ps(1.0f), exponentialOf(negated(x))));
}

// `f` over runs of 8 values, the rest one by one with the plain form.
template <__m256 (*f)(__m256), float (*one)(float)>
__attribute__((target("avx2,fma"))) void eachHalf(const float* in, float* out, std::int64_t count) {
  std::int64_t i = 0;
  for (; i + 8 <= count; i += 8) _mm256_storeu_ps(out + i, f(_mm256_loadu_ps(in + i)));
  // With 21 values, two runs of 8 leave 5 for this loop, which keeps reads and writes within
  // `count` without masks.
  for (; i < count; ++i) out[i] = one(in[i]);
}

__attribute__((target("avx2,fma"))) void gatedHalf(const float* a, const float* b, float* out,
                                                   std::int64_t count) {
  std::int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_loadu_ps(a + i), sigmoidOf(_mm256_loadu_ps(b + i))));
  }
  for (; i < count; ++i) out[i] = a[i] * sigmoidOf(b[i]);
}

template <float (*f)(float)>
void eachPlain(const float* in, float* out, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) out[i] = f(in[i]);
}

// Takes one form per width as template arguments, so the choice of width is made once per array,
// not per value.
template <__m512 (*wide)(__m512), __m256 (*half)(__m256), float (*one)(float)>
void each(const float* in, float* out, std::int64_t count, Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return eachWide<wide>(in, out, count);
    case Lanes::eight:
      return eachHalf<half, one>(in, out, count);
    case Lanes::one:
      return eachPlain<one>(in, out, count);
  }
}

}  // namespace

// Asked of the processor once, on the first call. Eight lanes need both AVX2 and FMA, since the
// 8-wide functions are compiled for the two together.
Lanes widestLanes() {
  static const Lanes widest = hasWideVectors() ? Lanes::sixteen
                              : __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? Lanes::eight
                                                                                                : Lanes::one;
  return widest;
}

void exponential(const float* in, float* out, std::int64_t count, Lanes lanes) {
  // The same name is given three times on purpose: each template parameter's type picks the
  // overload for its width.
  each<exponentialOf, exponentialOf, exponentialOf>(in, out, count, lanes);
}

void silu(const float* in, float* out, std::int64_t count, Lanes lanes) {
  each<siluOf, siluOf, siluOf>(in, out, count, lanes);
}

void sigmoid(const float* in, float* out, std::int64_t count, Lanes lanes) {
  each<sigmoidOf, sigmoidOf, sigmoidOf>(in, out, count, lanes);
}

// Writes a * sigmoid(b) in one pass, with no buffer for the gate: where b is 0, the output is half
// of a.
void gatedBySigmoid(const float* a, const float* b, float* out, std::int64_t count, Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return gatedWide(a, b, out, count);
    case Lanes::eight:
      return gatedHalf(a, b, out, count);
    case Lanes::one:
      for (std::int64_t i = 0; i < count; ++i) out[i] = a[i] * sigmoidOf(b[i]);
      return;
  }
}

}  // namespace platform::detail
