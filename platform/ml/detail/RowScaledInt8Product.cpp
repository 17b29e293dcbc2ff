#include "platform/ml/detail/RowScaledInt8Product.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/ml/detail/OperatorTeam.hpp"
#include "platform/ml/detail/PiecesOnThreads.hpp"

namespace platform::detail {
namespace {

// Levels one vector step takes: sixteen 16-bit values.
constexpr std::int64_t kStep = 16;
// Rows one call of the inner kernel takes, and outputs: twelve vectors of sums in registers
// beside two of weights and a row's broadcast pair of levels.
constexpr int kRows = 6;
constexpr int kPanel = 16;
// Inputs of one block: a panel's weights for them (8 kB) stay in the first-level cache while
// every row meets them.
constexpr std::int64_t kDepth = 256;
// The bit pattern of the smallest magnitude that is not a finite number.
constexpr std::int32_t kInfinityBits = 0x7f800000;
// Rows whose largest magnitude is smaller are zeros: the largest level over it would not be
// a finite float.
constexpr float kSmallestMagnitude = 1e-30f;

// The largest magnitude's bit pattern of a row (magnitudes of floats order as their patterns
// do), at least kInfinityBits when a value is infinite or not a number.
__attribute__((target("avx2"))) std::int32_t largestMagnitudeBits(const float* values, std::int64_t count) {
  const __m256i magnitude = _mm256_set1_epi32(0x7fffffff);
  __m256i largest = _mm256_setzero_si256();
  std::int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
    largest = _mm256_max_epi32(largest, _mm256_and_si256(bits, magnitude));
  }
  alignas(32) std::int32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), largest);
  std::int32_t result = *std::max_element(lanes, lanes + 8);
  for (; i < count; ++i) {
    std::int32_t bits = 0;
    __builtin_memcpy(&bits, values + i, sizeof bits);
    result = std::max(result, bits & 0x7fffffff);
  }
  return result;
}

// Eight values times `scale`, rounded to the nearest level and held within ±largest.
__attribute__((target("avx2"), always_inline)) inline __m256i eightLevels(const float* values, __m256 scale,
                                                                          __m256i top, __m256i bottom) {
  const __m256i whole = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_loadu_ps(values), scale));
  return _mm256_max_epi32(_mm256_min_epi32(whole, top), bottom);
}

// `count` values times `inverseScale`, rounded to the nearest level (ties to even), then
// zeros up to `stride`.
__attribute__((target("avx2"))) void rowLevels(const float* values, std::int64_t count, std::int64_t stride,
                                               float inverseScale, std::int32_t largest,
                                               std::int16_t* levels) {
  const __m256 scale = _mm256_set1_ps(inverseScale);
  const __m256i top = _mm256_set1_epi32(largest);
  const __m256i bottom = _mm256_set1_epi32(-largest);
  std::int64_t i = 0;
  for (; i + kStep <= count; i += kStep) {
    // The packing works within halves of the vector: the quarters come back into order.
    const __m256i packed = _mm256_packs_epi32(eightLevels(values + i, scale, top, bottom),
                                              eightLevels(values + i + 8, scale, top, bottom));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + i), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  for (; i < count; ++i) {
    const float level = std::nearbyint(values[i] * inverseScale);
    levels[i] = static_cast<std::int16_t>(
        std::clamp(level, static_cast<float>(-largest), static_cast<float>(largest)));
  }
  std::fill(levels + count, levels + stride, std::int16_t{0});
}

// The weights of outputs [first, first + count) (at most a panel) for inputs [from, from +
// depth), widened to 16 bits, each pair of inputs' for the panel's outputs side by side (the
// missing outputs' and inputs' zero): one vector holds a pair for eight outputs.
__attribute__((target("avx2"))) void packPanel(const RowScaledOperands& o, std::int64_t first, int count,
                                               std::int64_t from, std::int64_t depth, std::int16_t* panel) {
  std::fill(panel, panel + depth * kPanel, std::int16_t{0});
  auto* pairs = reinterpret_cast<std::int32_t*>(panel);
  const std::int64_t end = std::min(o.inputs, from + depth);
  for (int j = 0; j < count; ++j) {
    const std::int8_t* weights = o.weights + (first + j) * o.inputs;
    std::int64_t k = from;
    for (; k + kStep <= end; k += kStep) {
      alignas(32) std::int32_t widened[kStep / 2];
      _mm256_store_si256(
          reinterpret_cast<__m256i*>(widened),
          _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k))));
      for (std::int64_t pair = 0; pair < kStep / 2; ++pair)
        pairs[((k - from) / 2 + pair) * kPanel + j] = widened[pair];
    }
    for (; k < end; ++k) panel[(k - from) / 2 * 2 * kPanel + 2 * j + (k - from) % 2] = weights[k];
  }
}

// Adds to `sums` (kRows × kPanel) the products of a block of rows with a panel over `pairs`
// pairs of inputs. `rows` holds the block's pairs of levels, each pair's kRows side by side:
// each row's pair broadcast meets eight outputs' pairs of weights in one paired
// multiply-add, exact in 32 bits, and so is the whole sum by the bound on the levels.
__attribute__((target("avx2"))) void accumulate(const std::int32_t* rows, const std::int16_t* panel,
                                                std::int64_t pairs, std::int32_t* sums) {
  __m256i low[kRows];
  __m256i high[kRows];
#pragma GCC unroll 6
  for (int r = 0; r < kRows; ++r) {
    low[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + r * kPanel));
    high[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + r * kPanel + 8));
  }
  for (std::int64_t pair = 0; pair < pairs; ++pair) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(panel + pair * 2 * kPanel));
    const __m256i second =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(panel + pair * 2 * kPanel + 16));
#pragma GCC unroll 6
    for (int r = 0; r < kRows; ++r) {
      const __m256i row = _mm256_set1_epi32(rows[pair * kRows + r]);
      low[r] = _mm256_add_epi32(low[r], _mm256_madd_epi16(row, first));
      high[r] = _mm256_add_epi32(high[r], _mm256_madd_epi16(row, second));
    }
  }
#pragma GCC unroll 6
  for (int r = 0; r < kRows; ++r) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + r * kPanel), low[r]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + r * kPanel + 8), high[r]);
  }
}

// The levels of `o` in blocks of kRows rows (the last filled up with zero rows), each
// block's pairs of levels in order, each pair's rows side by side: what `accumulate` reads
// in one stream.
void packRows(const RowScaledOperands& o, std::int64_t blocks, std::int32_t* packed) {
  const std::int64_t pairs = o.stride / 2;
  at::parallel_for(0, blocks, leastPiecesPerThread(kRows * o.stride),
                   [&](std::int64_t begin, std::int64_t end) {
                     for (std::int64_t block = begin; block < end; ++block) {
                       std::int32_t* to = packed + block * pairs * kRows;
                       for (int r = 0; r < kRows; ++r) {
                         const std::int64_t row = block * kRows + r;
                         if (row >= o.rows) {
                           for (std::int64_t pair = 0; pair < pairs; ++pair) to[pair * kRows + r] = 0;
                           continue;
                         }
                         const std::int16_t* from = o.levels + row * o.stride;
                         for (std::int64_t pair = 0; pair < pairs; ++pair)
                           __builtin_memcpy(to + pair * kRows + r, from + 2 * pair, 4);
                       }
                     }
                   });
}

// One result from its sum, in the steps and order the product promises.
float finished(const RowScaledOperands& o, std::int32_t sum, std::int64_t row, std::int64_t output) {
  float value = static_cast<float>(sum) * o.rowScales[row];
  value = value * o.weightScales[o.scalePerOutput ? output : 0];
  if (o.bias) value = value + o.bias[output];
  if (o.factor) value = value * *o.factor;
  if (o.residual) value = value + o.residual[row * o.outputs + output];
  return value;
}

// The results of a panel's outputs [first, first + count) from their sums, eight at a time
// where a whole vector fits. Without "fma" in its target, so that the compiler cannot fuse
// the steps after the sum.
__attribute__((target("avx2"))) void finish(const RowScaledOperands& o, std::int64_t first, int count,
                                            const std::int32_t* sums) {
  const int whole = count / 8 * 8;
  for (std::int64_t row = 0; row < o.rows; ++row) {
    const std::int32_t* rowSums = sums + row * kPanel;
    float* result = o.result + row * o.outputs + first;
    const __m256 rowScale = _mm256_set1_ps(o.rowScales[row]);
    for (int j = 0; j < whole; j += 8) {
      __m256 value = _mm256_mul_ps(
          _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowSums + j))), rowScale);
      value = _mm256_mul_ps(value, o.scalePerOutput ? _mm256_loadu_ps(o.weightScales + first + j)
                                                    : _mm256_set1_ps(o.weightScales[0]));
      if (o.bias) value = _mm256_add_ps(value, _mm256_loadu_ps(o.bias + first + j));
      if (o.factor) value = _mm256_mul_ps(value, _mm256_set1_ps(*o.factor));
      if (o.residual) value = _mm256_add_ps(value, _mm256_loadu_ps(o.residual + row * o.outputs + first + j));
      _mm256_storeu_ps(result + j, value);
    }
    for (int j = whole; j < count; ++j) result[j] = finished(o, rowSums[j], row, first + j);
  }
}

}  // namespace

std::int64_t levelStride(std::int64_t inputs) { return (inputs + kStep - 1) / kStep * kStep; }

std::int32_t largestRowLevel(std::int64_t inputs) {
  const std::int64_t bound =
      std::numeric_limits<std::int32_t>::max() / (128 * std::max<std::int64_t>(inputs, 1));
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(bound, 1, std::numeric_limits<std::int16_t>::max()));
}

void quantizeRows(const float* values, std::int64_t rows, std::int64_t inputs, std::int64_t stride,
                  std::int16_t* levels, float* scales) {
  const std::int32_t largest = largestRowLevel(inputs);
  std::atomic<bool> finite{true};
  at::parallel_for(0, rows, leastPiecesPerThread(inputs), [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t row = begin; row < end; ++row) {
      const float* rowValues = values + row * inputs;
      const std::int32_t bits = largestMagnitudeBits(rowValues, inputs);
      if (bits >= kInfinityBits) {
        finite = false;
        return;
      }
      float magnitude = 0;
      __builtin_memcpy(&magnitude, &bits, sizeof magnitude);
      // A row of zeros, or of values too small for their levels' scale to be a float, gets
      // levels of zero.
      const float inverse = magnitude >= kSmallestMagnitude ? largest / magnitude : 0.0f;
      scales[row] = inverse > 0 ? magnitude / largest : 0.0f;
      rowLevels(rowValues, inputs, stride, inverse, largest, levels + row * stride);
    }
  });
  if (!finite)
    throw std::invalid_argument("The input of a quantized layer holds an infinity or not a number");
}

void rowScaledInt8Product(const RowScaledOperands& o) {
  const std::int64_t blocks = (o.rows + kRows - 1) / kRows;
  const std::int64_t pairs = o.stride / 2;
  // From the tensor memory cache: a window's levels are megabytes.
  const at::Tensor packedRows = at::empty({blocks * pairs * kRows}, at::kInt);
  auto* rows = packedRows.data_ptr<std::int32_t>();
  packRows(o, blocks, rows);
  const std::int64_t panels = (o.outputs + kPanel - 1) / kPanel;
  const std::int64_t threads = threadsForPieces(panels, o.rows * kPanel * o.inputs);
  // Each thread's widened weights and sums, made beforehand.
  std::vector<std::vector<std::int16_t>> panelOf(threads, std::vector<std::int16_t>(kDepth * kPanel));
  std::vector<std::vector<std::int32_t>> sumsOf(threads, std::vector<std::int32_t>(blocks * kRows * kPanel));
  takePieces(panels, threads, [&](std::int64_t index, std::int64_t thread) {
    std::int16_t* panel = panelOf[thread].data();
    std::vector<std::int32_t>& sums = sumsOf[thread];
    const std::int64_t first = index * kPanel;
    const int count = static_cast<int>(std::min<std::int64_t>(kPanel, o.outputs - first));
    std::fill(sums.begin(), sums.end(), 0);
    for (std::int64_t from = 0; from < o.stride; from += kDepth) {
      const std::int64_t depth = std::min(kDepth, o.stride - from);
      packPanel(o, first, count, from, depth, panel);
      for (std::int64_t block = 0; block < blocks; ++block) {
        accumulate(rows + (block * pairs + from / 2) * kRows, panel, depth / 2,
                   sums.data() + block * kRows * kPanel);
      }
    }
    finish(o, first, count, sums.data());
  });
}

}  // namespace platform::detail
