/*
 * Computes one dot product per matrix row in [first, end), in a scalar loop or one of two vector
 * loops. The switch at the end picks the loop without asking the processor, so the caller must
 * pass lanes it supports. Both vector loops gather whole blocks of inputs in two running vectors
 * per row, add those across, then add the scalar loop's sum over the leftover inputs. Results
 * start at y[0] whatever `first` is, so y needs room for end − first floats.
 */
#include "platform/ml/detail/FloatRowDots.hpp"

#include <immintrin.h>

namespace platform::detail {
namespace {

// Gives 0 for no inputs, which is what the vector loops add when `inputs` is a multiple of their
// block.
float plainDot(const float* x, const float* row, std::int64_t inputs) {
  float sum = 0;
  for (std::int64_t i = 0; i < inputs; ++i) sum += x[i] * row[i];
  return sum;
}

// Folds the upper half onto the lower, then pairs: ((v0+v4)+(v2+v6)) + ((v1+v5)+(v3+v7)). Another
// order could round differently and change the output's bits.
__attribute__((target("avx2,fma"))) float eightLaneSum(__m256 v) {
  const __m128 four = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
  return _mm_cvtss_f32(_mm_add_ss(two, _mm_shuffle_ps(two, two, 1)));
}

// Four rows side by side, two vectors each, so that eight sums are under way at once.
__attribute__((target("avx2,fma"))) void eightLaneDots(const float* x, const float* weights, float* y,
                                                       std::int64_t inputs, std::int64_t first,
                                                       std::int64_t end) {
  // With 37 inputs the vectors take 32 and plainDot the last 5.
  const std::int64_t whole = inputs / 16 * 16;
  std::int64_t o = first;
  for (; o + 4 <= end; o += 4) {
    const float* rows[4] = {weights + o * inputs, weights + (o + 1) * inputs, weights + (o + 2) * inputs,
                            weights + (o + 3) * inputs};
    __m256 low[4], high[4];
    for (int r = 0; r < 4; ++r) low[r] = high[r] = _mm256_setzero_ps();
    for (std::int64_t i = 0; i < whole; i += 16) {
      const __m256 a = _mm256_loadu_ps(x + i);
      const __m256 b = _mm256_loadu_ps(x + i + 8);
      for (int r = 0; r < 4; ++r) {
        low[r] = _mm256_fmadd_ps(a, _mm256_loadu_ps(rows[r] + i), low[r]);
        high[r] = _mm256_fmadd_ps(b, _mm256_loadu_ps(rows[r] + i + 8), high[r]);
      }
    }
    for (int r = 0; r < 4; ++r)
      y[o + r - first] =
          eightLaneSum(_mm256_add_ps(low[r], high[r])) + plainDot(x + whole, rows[r] + whole, inputs - whole);
  }
  // The up to three rows left over. The steps per row match the block above, since where a range
  // starts and ends decides which of the two loops a row falls in.
  for (; o < end; ++o) {
    const float* row = weights + o * inputs;
    __m256 low = _mm256_setzero_ps(), high = _mm256_setzero_ps();
    for (std::int64_t i = 0; i < whole; i += 16) {
      low = _mm256_fmadd_ps(_mm256_loadu_ps(x + i), _mm256_loadu_ps(row + i), low);
      high = _mm256_fmadd_ps(_mm256_loadu_ps(x + i + 8), _mm256_loadu_ps(row + i + 8), high);
    }
    y[o - first] = eightLaneSum(_mm256_add_ps(low, high)) + plainDot(x + whole, row + whole, inputs - whole);
  }
}

__attribute__((target("avx512f"))) float sixteenLaneSum(__m512 v) {
  float lanes[16];
  _mm512_storeu_ps(lanes, v);
  float sum = 0;
  for (float lane : lanes) sum += lane;
  return sum;
}

__attribute__((target("avx512f"))) void sixteenLaneDots(const float* x, const float* weights, float* y,
                                                        std::int64_t inputs, std::int64_t first,
                                                        std::int64_t end) {
  // With 70 inputs the vectors take 64 and plainDot 6; below 32 inputs plainDot does it all.
  const std::int64_t whole = inputs / 32 * 32;
  for (std::int64_t o = first; o < end; ++o) {
    const float* row = weights + o * inputs;
    __m512 low = _mm512_setzero_ps(), high = _mm512_setzero_ps();
    for (std::int64_t i = 0; i < whole; i += 32) {
      low = _mm512_fmadd_ps(_mm512_loadu_ps(x + i), _mm512_loadu_ps(row + i), low);
      high = _mm512_fmadd_ps(_mm512_loadu_ps(x + i + 16), _mm512_loadu_ps(row + i + 16), high);
    }
    y[o - first] =
        sixteenLaneSum(_mm512_add_ps(low, high)) + plainDot(x + whole, row + whole, inputs - whole);
  }
}

}  // namespace

void floatRowDots(const float* x, const float* weights, float* y, std::int64_t inputs, std::int64_t first,
                  std::int64_t end, Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      sixteenLaneDots(x, weights, y, inputs, first, end);
      return;
    case Lanes::eight:
      eightLaneDots(x, weights, y, inputs, first, end);
      return;
    case Lanes::one:
      for (std::int64_t o = first; o < end; ++o) y[o - first] = plainDot(x, weights + o * inputs, inputs);
      return;
  }
}

}  // namespace platform::detail
