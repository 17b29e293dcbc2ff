#include "platform/ml/detail/RowScaledInt8Product.hpp"

#include <ATen/Parallel.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/ml/detail/OperatorTeam.hpp"

namespace platform::detail {
namespace {

// Levels one vector step takes: sixteen 16-bit values.
constexpr std::int64_t kStep = 16;
// Rows and outputs one call of the inner kernel takes: eight sums in registers beside the
// four outputs' weights and a row's levels.
constexpr int kRows = 2;
constexpr int kOutputs = 4;
// Outputs one piece of work takes, and about how many bytes of levels its rows hold: each
// four outputs' weights are widened once per piece, which with a few rows to a piece cost
// more than their products, and its rows are read again for every four outputs, so they
// fill the core's second-level cache and no more.
constexpr std::int64_t kPieceOutputs = 64;
constexpr std::int64_t kPieceLevelBytes = 400 * 1024;
// The bit pattern of the smallest magnitude that is not a finite number.
constexpr std::int32_t kInfinityBits = 0x7f800000;
// Rows whose largest magnitude is smaller are zeros: the largest level over it would not be
// a finite float.
constexpr float kSmallestMagnitude = 1e-30f;

std::int64_t pieceRows(std::int64_t stride) {
  const std::int64_t fit = kPieceLevelBytes / (stride * static_cast<std::int64_t>(sizeof(std::int16_t)));
  return std::max<std::int64_t>(kRows, fit / kRows * kRows);
}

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
                                               float inverseScale, std::int32_t largest, std::int16_t* levels) {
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
    levels[i] = static_cast<std::int16_t>(std::clamp(level, static_cast<float>(-largest), static_cast<float>(largest)));
  }
  std::fill(levels + count, levels + stride, std::int16_t{0});
}

// The sums of `Rows` rows by `Outputs` outputs over `stride` levels, one row and output to a
// vector of sums (its lanes added across at the end): each paired multiply-add is exact in
// 32 bits, and so is the whole sum by the bound on the levels.
template <int Rows, int Outputs>
__attribute__((target("avx2"), always_inline)) inline void sumsOf(const std::int16_t* levels,
                                                                  const std::int16_t* weights,
                                                                  std::int64_t stride,
                                                                  std::int32_t (&sums)[kRows][kOutputs]) {
  __m256i partial[Rows][kOutputs];
  for (int r = 0; r < Rows; ++r)
    for (int o = 0; o < kOutputs; ++o) partial[r][o] = _mm256_setzero_si256();
  for (std::int64_t k = 0; k < stride; k += kStep) {
    __m256i w[Outputs];
#pragma GCC unroll 4
    for (int o = 0; o < Outputs; ++o)
      w[o] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + o * stride + k));
#pragma GCC unroll 2
    for (int r = 0; r < Rows; ++r) {
      const __m256i row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels + r * stride + k));
#pragma GCC unroll 4
      for (int o = 0; o < Outputs; ++o) partial[r][o] = _mm256_add_epi32(partial[r][o], _mm256_madd_epi16(row, w[o]));
    }
  }
  for (int r = 0; r < Rows; ++r) {
    const __m256i pairs = _mm256_hadd_epi32(_mm256_hadd_epi32(partial[r][0], partial[r][1]),
                                            _mm256_hadd_epi32(partial[r][2], partial[r][3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums[r]),
                     _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1)));
  }
}

// Without "fma" in its target, so that the compiler cannot fuse the steps after the sum.
void finish(const RowScaledOperands& o, std::int64_t row, std::int64_t first, int rows, int outputs,
            const std::int32_t (&sums)[kRows][kOutputs]) {
  for (int r = 0; r < rows; ++r) {
    const float rowScale = o.rowScales[row + r];
    for (int j = 0; j < outputs; ++j) {
      const std::int64_t output = first + j;
      float value = static_cast<float>(sums[r][j]) * rowScale;
      value = value * o.weightScales[o.scalePerOutput ? output : 0];
      if (o.bias) value = value + o.bias[output];
      if (o.factor) value = value * *o.factor;
      if (o.residual) value = value + o.residual[(row + r) * o.outputs + output];
      o.result[(row + r) * o.outputs + output] = value;
    }
  }
}

template <int Outputs>
__attribute__((target("avx2"))) void rowsOfOutputs(const RowScaledOperands& o, const std::int16_t* weights,
                                                   std::int64_t firstRow, std::int64_t endRow,
                                                   std::int64_t firstOutput) {
  std::int32_t sums[kRows][kOutputs];
  std::int64_t row = firstRow;
  for (; row + kRows <= endRow; row += kRows) {
    sumsOf<kRows, Outputs>(o.levels + row * o.stride, weights, o.stride, sums);
    finish(o, row, firstOutput, kRows, Outputs, sums);
  }
  if (row < endRow) {
    sumsOf<1, Outputs>(o.levels + row * o.stride, weights, o.stride, sums);
    finish(o, row, firstOutput, 1, Outputs, sums);
  }
}

// Rows [firstRow, endRow) by outputs [firstOutput, endOutput): four outputs' weights at a
// time widened into `widened` (4 × stride), then met by every row.
__attribute__((target("avx2"))) void piece(const RowScaledOperands& o, std::int64_t firstRow, std::int64_t endRow,
                                           std::int64_t firstOutput, std::int64_t endOutput,
                                           std::int16_t* widened) {
  for (std::int64_t output = firstOutput; output < endOutput; output += kOutputs) {
    const int outputs = static_cast<int>(std::min<std::int64_t>(kOutputs, endOutput - output));
    for (int j = 0; j < outputs; ++j) {
      const std::int8_t* from = o.weights + (output + j) * o.inputs;
      std::int16_t* to = widened + j * o.stride;
      std::int64_t k = 0;
      for (; k + kStep <= o.inputs; k += kStep) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + k), _mm256_cvtepi8_epi16(bytes));
      }
      for (; k < o.inputs; ++k) to[k] = from[k];
      std::fill(to + o.inputs, to + o.stride, std::int16_t{0});
    }
    switch (outputs) {
      case 4:
        rowsOfOutputs<4>(o, widened, firstRow, endRow, output);
        break;
      case 3:
        rowsOfOutputs<3>(o, widened, firstRow, endRow, output);
        break;
      case 2:
        rowsOfOutputs<2>(o, widened, firstRow, endRow, output);
        break;
      default:
        rowsOfOutputs<1>(o, widened, firstRow, endRow, output);
        break;
    }
  }
}

}  // namespace

std::int64_t levelStride(std::int64_t inputs) { return (inputs + kStep - 1) / kStep * kStep; }

std::int32_t largestRowLevel(std::int64_t inputs) {
  const std::int64_t bound = std::numeric_limits<std::int32_t>::max() / (128 * std::max<std::int64_t>(inputs, 1));
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(bound, 1, std::numeric_limits<std::int16_t>::max()));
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
  if (!finite) throw std::invalid_argument("The input of a quantized layer holds an infinity or not a number");
}

void rowScaledInt8Product(const RowScaledOperands& o) {
  const std::int64_t rowsEach = pieceRows(o.stride);
  const std::int64_t rowPieces = (o.rows + rowsEach - 1) / rowsEach;
  const std::int64_t outputPieces = (o.outputs + kPieceOutputs - 1) / kPieceOutputs;
  const std::int64_t grain = leastPiecesPerThread(rowsEach * kPieceOutputs * o.inputs);
  // Pieces by outputs first, so that a thread's next piece reads the same rows.
  at::parallel_for(0, rowPieces * outputPieces, grain, [&](std::int64_t begin, std::int64_t end) {
    std::vector<std::int16_t> widened(static_cast<std::size_t>(kOutputs * o.stride));
    for (std::int64_t index = begin; index < end; ++index) {
      const std::int64_t firstRow = index / outputPieces * rowsEach;
      const std::int64_t firstOutput = index % outputPieces * kPieceOutputs;
      piece(o, firstRow, std::min(o.rows, firstRow + rowsEach), firstOutput,
            std::min(o.outputs, firstOutput + kPieceOutputs), widened.data());
    }
  });
}

}  // namespace platform::detail
