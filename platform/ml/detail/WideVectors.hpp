// Whether this processor runs the 512-bit vector instructions our hand-written kernels use;
// each kernel keeps a plain loop of the same bits for processors without them.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace platform::detail {

inline bool hasWideVectors() {
  static const bool wide = __builtin_cpu_supports("avx512f");
  return wide;
}

// The mask of the 16 lanes that hold values from `i` on, of `count` values: all of them but in
// the last run, so that its loads and stores stay within the values.
inline std::uint16_t lanesFrom(std::int64_t i, std::int64_t count) {
  return static_cast<std::uint16_t>(count - i >= 16 ? 0xFFFF : (1u << (count - i)) - 1);
}

// 2^n of four integers within the normal range, as doubles: for the exponentials' 256-bit
// forms, which have no scaling instruction.
__attribute__((target("avx2"))) inline __m256d powersOfTwo(__m128i n) {
  return _mm256_castsi256_pd(
      _mm256_slli_epi64(_mm256_add_epi64(_mm256_cvtepi32_epi64(n), _mm256_set1_epi64x(1023)), 52));
}

}  // namespace platform::detail
