#include "platform/ml/detail/SingleQueryAttention.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::detail {
namespace {

// Keys or values read per thread below which another thread is not worth waking.
constexpr std::int64_t kBytesPerThread = std::int64_t{512} << 10;

// e^x for x ≤ 0 (a score less the largest): 2^n · p(r) with x = n·ln 2 + r, p the series to
// r^7 (relative error below a float's rounding for |r| ≤ ln 2 / 2). Below kLowest (and for
// NaN) 0, so that masked columns weigh exactly nothing. The plain and wide forms take the
// same steps, each fused multiply-add written out.
constexpr float kLowest = -87.33654f;
constexpr float kLog2e = 1.44269504f;
constexpr float kLn2High = 0.693359375f;
constexpr float kLn2Low = -2.12194440e-4f;
constexpr float kSeries[] = {1.0f / 5040, 1.0f / 720, 1.0f / 120, 1.0f / 24, 1.0f / 6, 0.5f, 1.0f, 1.0f};
constexpr int kLanes = 16;

float plainExp(float x) {
  if (!(x >= kLowest)) return 0.0f;
  const float n = std::nearbyint(x * kLog2e);
  float r = std::fma(n, -kLn2High, x);
  r = std::fma(n, -kLn2Low, r);
  float p = kSeries[0];
  for (int k = 1; k < 8; ++k) p = std::fma(p, r, kSeries[k]);
  const std::uint32_t bits = static_cast<std::uint32_t>(static_cast<int>(n) + 127) << 23;
  float scale;
  std::memcpy(&scale, &bits, sizeof scale);
  return p * scale;
}

__attribute__((target("avx512f"))) __m512 wideExp(__m512 x) {
  const __mmask16 kept = _mm512_cmp_ps_mask(x, _mm512_set1_ps(kLowest), _CMP_GE_OQ);
  const __m512 n = _mm512_roundscale_ps(_mm512_mul_ps(x, _mm512_set1_ps(kLog2e)),
                                        _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m512 r = _mm512_fmadd_ps(n, _mm512_set1_ps(-kLn2High), x);
  r = _mm512_fmadd_ps(n, _mm512_set1_ps(-kLn2Low), r);
  __m512 p = _mm512_set1_ps(kSeries[0]);
  for (int k = 1; k < 8; ++k) p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(kSeries[k]));
  // n ≥ -126 wherever x ≥ kLowest; elsewhere the lane is dropped.
  const __m512i exponent = _mm512_slli_epi32(
      _mm512_add_epi32(_mm512_cvtps_epi32(_mm512_max_ps(n, _mm512_set1_ps(-126.0f))), _mm512_set1_epi32(127)),
      23);
  return _mm512_maskz_mul_ps(kept, p, _mm512_castsi512_ps(exponent));
}

// Scores into `out` (one head): the sum over d in order, each step one fused multiply-add.
void plainScores(const float* query, const float* keys, const float* bias, std::int64_t width,
                 std::int64_t length, float* out) {
  std::fill(out, out + length, 0.0f);
  for (std::int64_t d = 0; d < width; ++d) {
    const float q = query[d];
    const float* row = keys + d * length;
    for (std::int64_t t = 0; t < length; ++t) out[t] = std::fma(q, row[t], out[t]);
  }
  if (bias) {
    for (std::int64_t t = 0; t < length; ++t) out[t] = out[t] + bias[t];
  }
}

// The softmax of `out` in place: the exponentials summed in kLanes interleaved sums (column
// t into sum t mod kLanes), those added in order, then each exponential times the inverse.
void plainSoftmax(float* out, std::int64_t length) {
  float largest = -INFINITY;
  for (std::int64_t t = 0; t < length; ++t) largest = std::max(largest, out[t]);
  float lanes[kLanes] = {};
  for (std::int64_t t = 0; t < length; ++t) {
    out[t] = plainExp(out[t] - largest);
    lanes[t % kLanes] = lanes[t % kLanes] + out[t];
  }
  float total = 0.0f;
  for (const float lane : lanes) total = total + lane;
  const float inverse = 1.0f / total;
  for (std::int64_t t = 0; t < length; ++t) out[t] = out[t] * inverse;
}

__attribute__((target("avx512f"))) __mmask16 tailMask(std::int64_t left) {
  return left >= kLanes ? __mmask16(0xFFFF) : static_cast<__mmask16>((1u << left) - 1);
}

__attribute__((target("avx512f"))) void wideScores(const float* query, const float* keys, const float* bias,
                                                   std::int64_t width, std::int64_t length, float* out) {
  std::fill(out, out + length, 0.0f);
  // Four key rows per pass over the scores: the same order of steps for each score, a
  // quarter of the loads and stores.
  std::int64_t d = 0;
  for (; d + 4 <= width; d += 4) {
    const __m512 q0 = _mm512_set1_ps(query[d]);
    const __m512 q1 = _mm512_set1_ps(query[d + 1]);
    const __m512 q2 = _mm512_set1_ps(query[d + 2]);
    const __m512 q3 = _mm512_set1_ps(query[d + 3]);
    const float* row = keys + d * length;
    for (std::int64_t t = 0; t < length; t += kLanes) {
      const __mmask16 mask = tailMask(length - t);
      __m512 s = _mm512_maskz_loadu_ps(mask, out + t);
      s = _mm512_fmadd_ps(q0, _mm512_maskz_loadu_ps(mask, row + t), s);
      s = _mm512_fmadd_ps(q1, _mm512_maskz_loadu_ps(mask, row + length + t), s);
      s = _mm512_fmadd_ps(q2, _mm512_maskz_loadu_ps(mask, row + 2 * length + t), s);
      s = _mm512_fmadd_ps(q3, _mm512_maskz_loadu_ps(mask, row + 3 * length + t), s);
      _mm512_mask_storeu_ps(out + t, mask, s);
    }
  }
  for (; d < width; ++d) {
    const __m512 q = _mm512_set1_ps(query[d]);
    const float* row = keys + d * length;
    for (std::int64_t t = 0; t < length; t += kLanes) {
      const __mmask16 mask = tailMask(length - t);
      const __m512 s =
          _mm512_fmadd_ps(q, _mm512_maskz_loadu_ps(mask, row + t), _mm512_maskz_loadu_ps(mask, out + t));
      _mm512_mask_storeu_ps(out + t, mask, s);
    }
  }
  if (bias) {
    for (std::int64_t t = 0; t < length; t += kLanes) {
      const __mmask16 mask = tailMask(length - t);
      _mm512_mask_storeu_ps(
          out + t, mask,
          _mm512_add_ps(_mm512_maskz_loadu_ps(mask, out + t), _mm512_maskz_loadu_ps(mask, bias + t)));
    }
  }
}

__attribute__((target("avx512f"))) void wideSoftmax(float* out, std::int64_t length) {
  __m512 largest = _mm512_set1_ps(-INFINITY);
  for (std::int64_t t = 0; t < length; t += kLanes) {
    const __mmask16 mask = tailMask(length - t);
    largest = _mm512_mask_max_ps(largest, mask, largest, _mm512_maskz_loadu_ps(mask, out + t));
  }
  const __m512 shift = _mm512_set1_ps(_mm512_reduce_max_ps(largest));
  __m512 sums = _mm512_setzero_ps();
  for (std::int64_t t = 0; t < length; t += kLanes) {
    const __mmask16 mask = tailMask(length - t);
    const __m512 e = wideExp(_mm512_sub_ps(_mm512_maskz_loadu_ps(mask, out + t), shift));
    _mm512_mask_storeu_ps(out + t, mask, e);
    sums = _mm512_mask_add_ps(sums, mask, sums, e);
  }
  alignas(64) float lanes[kLanes];
  _mm512_store_ps(lanes, sums);
  float total = 0.0f;
  for (const float lane : lanes) total = total + lane;
  const __m512 inverse = _mm512_set1_ps(1.0f / total);
  for (std::int64_t t = 0; t < length; t += kLanes) {
    const __mmask16 mask = tailMask(length - t);
    _mm512_mask_storeu_ps(out + t, mask, _mm512_mul_ps(_mm512_maskz_loadu_ps(mask, out + t), inverse));
  }
}

// Context of one head: the sum over t in order, each step one fused multiply-add.
void plainContext(const float* weights, const float* values, std::int64_t length, std::int64_t width,
                  float* out) {
  std::fill(out, out + width, 0.0f);
  for (std::int64_t t = 0; t < length; ++t) {
    const float w = weights[t];
    const float* row = values + t * width;
    for (std::int64_t d = 0; d < width; ++d) out[d] = std::fma(w, row[d], out[d]);
  }
}

__attribute__((target("avx512f"))) void wideContext(const float* weights, const float* values,
                                                    std::int64_t length, std::int64_t width, float* out) {
  // Up to four vectors of the context held while the values stream past.
  for (std::int64_t d0 = 0; d0 < width; d0 += 4 * kLanes) {
    const __mmask16 m0 = tailMask(width - d0);
    const __mmask16 m1 = width - d0 > kLanes ? tailMask(width - d0 - kLanes) : 0;
    const __mmask16 m2 = width - d0 > 2 * kLanes ? tailMask(width - d0 - 2 * kLanes) : 0;
    const __mmask16 m3 = width - d0 > 3 * kLanes ? tailMask(width - d0 - 3 * kLanes) : 0;
    __m512 a0 = _mm512_setzero_ps();
    __m512 a1 = _mm512_setzero_ps();
    __m512 a2 = _mm512_setzero_ps();
    __m512 a3 = _mm512_setzero_ps();
    for (std::int64_t t = 0; t < length; ++t) {
      const __m512 w = _mm512_set1_ps(weights[t]);
      const float* row = values + t * width + d0;
      a0 = _mm512_fmadd_ps(w, _mm512_maskz_loadu_ps(m0, row), a0);
      if (m1) a1 = _mm512_fmadd_ps(w, _mm512_maskz_loadu_ps(m1, row + kLanes), a1);
      if (m2) a2 = _mm512_fmadd_ps(w, _mm512_maskz_loadu_ps(m2, row + 2 * kLanes), a2);
      if (m3) a3 = _mm512_fmadd_ps(w, _mm512_maskz_loadu_ps(m3, row + 3 * kLanes), a3);
    }
    _mm512_mask_storeu_ps(out + d0, m0, a0);
    if (m1) _mm512_mask_storeu_ps(out + d0 + kLanes, m1, a1);
    if (m2) _mm512_mask_storeu_ps(out + d0 + 2 * kLanes, m2, a2);
    if (m3) _mm512_mask_storeu_ps(out + d0 + 3 * kLanes, m3, a3);
  }
}

// `each(h)` for every head, the heads dealt to `threads` threads in fixed blocks.
template <typename Each>
void forEachHead(std::int64_t heads, int threads, Each each) {
#pragma omp parallel for num_threads(threads) schedule(static) if (threads > 1)
  for (std::int64_t h = 0; h < heads; ++h) each(h);
}

}  // namespace

int singleQueryThreads(std::int64_t bytes, int threads) {
  return static_cast<int>(std::clamp<std::int64_t>(bytes / kBytesPerThread, 1, std::max(threads, 1)));
}

void singleQueryWeights(const float* query, const float* keys, const float* bias, std::int64_t heads,
                        std::int64_t width, std::int64_t length, float* weights, int threads, bool wide) {
  const int used = static_cast<int>(
      std::min<std::int64_t>(singleQueryThreads(heads * width * length * 4, threads), heads));
  forEachHead(heads, used, [&](std::int64_t h) {
    float* out = weights + h * length;
    if (wide) {
      wideScores(query + h * width, keys + h * width * length, bias, width, length, out);
      wideSoftmax(out, length);
    } else {
      plainScores(query + h * width, keys + h * width * length, bias, width, length, out);
      plainSoftmax(out, length);
    }
  });
}

void weightedValues(const float* weights, const float* values, std::int64_t heads, std::int64_t length,
                    std::int64_t width, float* context, int threads, bool wide) {
  const int used = static_cast<int>(
      std::min<std::int64_t>(singleQueryThreads(heads * width * length * 4, threads), heads));
  forEachHead(heads, used, [&](std::int64_t h) {
    const float* headValues = values + h * length * width;
    if (wide) {
      wideContext(weights + h * length, headValues, length, width, context + h * width);
    } else {
      plainContext(weights + h * length, headValues, length, width, context + h * width);
    }
  });
}

}  // namespace platform::detail
