// Float vectors of 16 lanes (512-bit) and of 8 (256-bit with fused multiply-add) behind
// one interface, so that a kernel's body is written once, a template over them, and each
// instruction set still gets code of its own. Each operation carries its instruction set; an
// entry point of that set calls the body, and an optimized build inlines all of it
// (`flatten`):
//
//   template <typename Vectors> void body(...);
//   __attribute__((target("avx512f"), flatten)) void sixteen(...) { body<SixteenLanes>(...); }
//   __attribute__((target("avx2,fma"), flatten)) void eight(...) { body<EightLanes>(...); }
//
// The body itself has no instruction set, and an unoptimized build calls the operations from
// it: their values (`Floats`) therefore cross a call by address, never in the vector registers
// that a caller without the instruction set does not use.
#pragma once

#include <c10/util/Half.h>
#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "platform/ml/detail/ExponentialVectors.hpp"
#include "platform/ml/detail/WideVectors.hpp"

namespace platform::detail {

// The instruction set's vector of so many floats.
template <int kLanes>
struct LaneVector;
template <>
struct LaneVector<16> {
  using Type = __m512;
};
template <>
struct LaneVector<8> {
  using Type = __m256;
};

// The lanes of one vector, crossing a call the same way whatever instruction set either side
// has: a copy constructor of their own makes the C++ ABI pass and return them by address.
// Inlined, they are the bare vector (copied as one, not as the bytes of a structure).
template <int kLanes>
struct LaneValue {
  LaneValue() = default;
  LaneValue(const LaneValue& other) : v(other.v) {}
  LaneValue& operator=(const LaneValue& other) {
    v = other.v;
    return *this;
  }

  typename LaneVector<kLanes>::Type v;
};
static_assert(!std::is_trivially_copyable_v<LaneValue<16>>,
              "a trivial copy would pass the lanes in registers");

// The sum of 8 lanes, pairs of halves first.
__attribute__((target("avx"))) inline float sumOfEight(__m256 v) {
  const __m128 four = _mm_add_ps(_mm256_extractf128_ps(v, 1), _mm256_castps256_ps128(v));
  const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
  return _mm_cvtss_f32(two) + _mm_cvtss_f32(_mm_shuffle_ps(two, two, 1));
}

struct SixteenLanes {
  static constexpr int kLanes = 16;
  using Floats = LaneValue<kLanes>;

  __attribute__((target("avx512f"))) static inline Floats floats(__m512 v) {
    Floats f;
    f.v = v;
    return f;
  }

  __attribute__((target("avx512f"))) static inline Floats zero() { return floats(_mm512_setzero_ps()); }
  __attribute__((target("avx512f"))) static inline Floats broadcast(float value) {
    return floats(_mm512_set1_ps(value));
  }
  __attribute__((target("avx512f"))) static inline Floats load(const float* at) {
    return floats(_mm512_loadu_ps(at));
  }
  __attribute__((target("avx512f"))) static inline Floats load(const c10::Half* at) {
    return floats(_mm512_maskz_cvtph_ps(0xFFFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at))));
  }
  __attribute__((target("avx512f"))) static inline void store(float* at, const Floats& v) {
    _mm512_storeu_ps(at, v.v);
  }
  __attribute__((target("avx512f"))) static inline Floats fmadd(const Floats& a, const Floats& b,
                                                                const Floats& c) {
    return floats(_mm512_fmadd_ps(a.v, b.v, c.v));
  }
  // The first `count` lanes of `v` (all of them from 16 on).
  __attribute__((target("avx512f"))) static inline void storeFirst(float* at, const Floats& v,
                                                                   std::int64_t count) {
    _mm512_mask_storeu_ps(at, lanesFrom(0, count), v.v);
  }
  __attribute__((target("avx512f"))) static inline Floats add(const Floats& a, const Floats& b) {
    return floats(_mm512_add_ps(a.v, b.v));
  }
  __attribute__((target("avx512f"))) static inline Floats sub(const Floats& a, const Floats& b) {
    return floats(_mm512_sub_ps(a.v, b.v));
  }
  // The lesser and the greater of each pair, `b` where either is NaN; the masked forms: the
  // plain ones start from an undefined vector, which GCC 12 warns of.
  __attribute__((target("avx512f"))) static inline Floats min(const Floats& a, const Floats& b) {
    return floats(_mm512_mask_min_ps(a.v, 0xFFFF, a.v, b.v));
  }
  __attribute__((target("avx512f"))) static inline Floats max(const Floats& a, const Floats& b) {
    return floats(_mm512_mask_max_ps(a.v, 0xFFFF, a.v, b.v));
  }
  // A bit for each lane that holds a NaN.
  __attribute__((target("avx512f"))) static inline unsigned nanLanes(const Floats& v) {
    return _mm512_cmp_ps_mask(v.v, v.v, _CMP_UNORD_Q);
  }
  __attribute__((target("avx512f"))) static inline Floats mul(const Floats& a, const Floats& b) {
    return floats(_mm512_mul_ps(a.v, b.v));
  }
  __attribute__((target("avx512f"))) static inline Floats div(const Floats& a, const Floats& b) {
    return floats(_mm512_div_ps(a.v, b.v));
  }
  __attribute__((target("avx512f"))) static inline Floats exponential(const Floats& v) {
    return floats(exponentials::exponentialOf(v.v));
  }
  // The sum of the lanes: halves first, then as the 8-lane form sums its own. (The masked
  // extractions: the plain ones start from an undefined vector, which GCC 12 warns of.)
  __attribute__((target("avx512f"))) static inline float sum(const Floats& v) {
    const __m512d both = _mm512_castps_pd(v.v);
    const __m256 high = _mm256_castpd_ps(_mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), 0xF, both, 1));
    const __m256 low = _mm256_castpd_ps(_mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), 0xF, both, 0));
    return sumOfEight(_mm256_add_ps(high, low));
  }
};

struct EightLanes {
  static constexpr int kLanes = 8;
  using Floats = LaneValue<kLanes>;

  __attribute__((target("avx2,fma"))) static inline Floats floats(__m256 v) {
    Floats f;
    f.v = v;
    return f;
  }

  __attribute__((target("avx2,fma"))) static inline Floats zero() { return floats(_mm256_setzero_ps()); }
  __attribute__((target("avx2,fma"))) static inline Floats broadcast(float value) {
    return floats(_mm256_set1_ps(value));
  }
  __attribute__((target("avx2,fma"))) static inline Floats load(const float* at) {
    return floats(_mm256_loadu_ps(at));
  }
  // Only this one needs F16C: a kernel that reads float16 carries it in its own target.
  __attribute__((target("avx2,fma,f16c"))) static inline Floats load(const c10::Half* at) {
    return floats(_mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
  }
  __attribute__((target("avx2,fma"))) static inline void store(float* at, const Floats& v) {
    _mm256_storeu_ps(at, v.v);
  }
  __attribute__((target("avx2,fma"))) static inline Floats fmadd(const Floats& a, const Floats& b,
                                                                 const Floats& c) {
    return floats(_mm256_fmadd_ps(a.v, b.v, c.v));
  }
  __attribute__((target("avx2,fma"))) static inline void storeFirst(float* at, const Floats& v,
                                                                    std::int64_t count) {
    if (count >= kLanes) return _mm256_storeu_ps(at, v.v);
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)),
                                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    _mm256_maskstore_ps(at, lanes, v.v);
  }
  __attribute__((target("avx2,fma"))) static inline Floats add(const Floats& a, const Floats& b) {
    return floats(_mm256_add_ps(a.v, b.v));
  }
  __attribute__((target("avx2,fma"))) static inline Floats sub(const Floats& a, const Floats& b) {
    return floats(_mm256_sub_ps(a.v, b.v));
  }
  __attribute__((target("avx2,fma"))) static inline Floats min(const Floats& a, const Floats& b) {
    return floats(_mm256_min_ps(a.v, b.v));
  }
  __attribute__((target("avx2,fma"))) static inline Floats max(const Floats& a, const Floats& b) {
    return floats(_mm256_max_ps(a.v, b.v));
  }
  __attribute__((target("avx2,fma"))) static inline unsigned nanLanes(const Floats& v) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(v.v, v.v, _CMP_UNORD_Q)));
  }
  __attribute__((target("avx2,fma"))) static inline Floats mul(const Floats& a, const Floats& b) {
    return floats(_mm256_mul_ps(a.v, b.v));
  }
  __attribute__((target("avx2,fma"))) static inline Floats div(const Floats& a, const Floats& b) {
    return floats(_mm256_div_ps(a.v, b.v));
  }
  __attribute__((target("avx2,fma"))) static inline Floats exponential(const Floats& v) {
    return floats(exponentials::exponentialOf(v.v));
  }
  __attribute__((target("avx2,fma"))) static inline float sum(const Floats& v) { return sumOfEight(v.v); }
};

}  // namespace platform::detail
