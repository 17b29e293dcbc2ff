#include "platform/ml/detail/LstmStepKernels.hpp"

#include <immintrin.h>

#include <algorithm>

#include "platform/ml/detail/ExponentialVectors.hpp"
#include "platform/ml/detail/WideVectors.hpp"

namespace platform::detail {
namespace {

using exponentials::exponentialOf;

std::int64_t valuesPerRow(const LstmStep& step) { return step.inputWidth + step.hidden; }

// A block of `kUnits` units: its weights, its bias, and row r's cell states of it.
template <std::int64_t kUnits>
struct Blocks {
  static constexpr std::int64_t kColumns = 4 * kUnits;

  const LstmStep& step;

  std::int64_t count() const { return (step.hidden + kUnits - 1) / kUnits; }
  const float* weights(std::int64_t block) const {
    return step.weights + block * valuesPerRow(step) * kColumns;
  }
  const float* bias(std::int64_t block) const { return step.bias + block * kColumns; }
  float* cells(std::int64_t row, std::int64_t block) const {
    return step.cells + (row * count() + block) * kUnits;
  }
};

using WideBlocks = Blocks<16>;
using HalfBlocks = Blocks<8>;

// Four rows to a pass, the block's four gate vectors each: a weight vector serves four rows
// and a row's value four vectors, two loads to four multiply-adds. The first-level cache
// takes the loads: the weights come in order from the second-level one (a direction's are
// about 0.75 MB for the segmentation model).
constexpr int kWideRows = 4;

template <int kRows>
__attribute__((target("avx512f"), always_inline)) inline void addWide(__m512 (&sums)[kRows][4],
                                                                      const float* const* values,
                                                                      std::int64_t width, const float*& w) {
  const float* v[kRows];
#pragma GCC unroll 4
  for (int r = 0; r < kRows; ++r) v[r] = values[r];
  for (std::int64_t k = 0; k < width; ++k, w += WideBlocks::kColumns) {
    __m512 wk[4];
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) wk[g] = _mm512_load_ps(w + 16 * g);
#pragma GCC unroll 4
    for (int r = 0; r < kRows; ++r) {
      const __m512 value = _mm512_set1_ps(v[r][k]);
#pragma GCC unroll 4
      for (int g = 0; g < 4; ++g) sums[r][g] = _mm512_fmadd_ps(wk[g], value, sums[r][g]);
    }
  }
}

// The activations of a block's gate sums, the cell update, and the new hidden states of the
// `units` lanes that are hidden units.
__attribute__((target("avx512f"), always_inline)) inline void gatesWide(const __m512 (&sums)[4], float* cell,
                                                                        float* out, __mmask16 units) {
  const __m512 one = _mm512_set1_ps(1.0f);
  const __m512 two = _mm512_set1_ps(2.0f);
  const __m512 input = _mm512_div_ps(one, _mm512_add_ps(one, exponentialOf(sums[0])));
  const __m512 forget = _mm512_div_ps(one, _mm512_add_ps(one, exponentialOf(sums[1])));
  const __m512 candidate = _mm512_sub_ps(_mm512_div_ps(two, _mm512_add_ps(one, exponentialOf(sums[2]))), one);
  const __m512 output = _mm512_div_ps(one, _mm512_add_ps(one, exponentialOf(sums[3])));
  const __m512 c = _mm512_fmadd_ps(forget, _mm512_loadu_ps(cell), _mm512_mul_ps(input, candidate));
  _mm512_storeu_ps(cell, c);
  const __m512 e = exponentialOf(_mm512_mul_ps(c, _mm512_set1_ps(-2.0f)));
  _mm512_mask_storeu_ps(out, units,
                        _mm512_mul_ps(output, _mm512_sub_ps(_mm512_div_ps(two, _mm512_add_ps(one, e)), one)));
}

template <int kRows>
__attribute__((target("avx512f"))) void blockWide(const LstmStep& step, std::int64_t first,
                                                  std::int64_t block) {
  const WideBlocks blocks{step};
  const float* w = blocks.weights(block);
  __m512 sums[kRows][4];
#pragma GCC unroll 4
  for (int g = 0; g < 4; ++g) {
    const __m512 bias = _mm512_load_ps(blocks.bias(block) + 16 * g);
#pragma GCC unroll 4
    for (int r = 0; r < kRows; ++r) sums[r][g] = bias;
  }
  addWide<kRows>(sums, step.inputs + first, step.inputWidth, w);
  addWide<kRows>(sums, step.states + first, step.hidden, w);
  const __mmask16 units = lanesFrom(16 * block, step.hidden);
#pragma GCC unroll 4
  for (int r = 0; r < kRows; ++r)
    gatesWide(sums[r], blocks.cells(first + r, block), step.outputs[first + r] + 16 * block, units);
}

void stepWide(const LstmStep& step) {
  for (std::int64_t block = 0; block < WideBlocks{step}.count(); ++block) {
    for (std::int64_t first = 0; first < step.rows; first += kWideRows) {
      switch (std::min<std::int64_t>(kWideRows, step.rows - first)) {
        case 4:
          blockWide<4>(step, first, block);
          break;
        case 3:
          blockWide<3>(step, first, block);
          break;
        case 2:
          blockWide<2>(step, first, block);
          break;
        default:
          blockWide<1>(step, first, block);
          break;
      }
    }
  }
}

// The 8-lane kernel takes a block (8 units' four gates) for two rows at a time: with eight
// vectors of sums, the four weight vectors and a broadcast, the sixteen registers are nearly
// all taken.
constexpr int kHalfRows = 2;

template <int kRows>
__attribute__((target("avx2,fma"), always_inline)) inline void addHalf(__m256 (&sums)[kRows][4],
                                                                       const float* const* values,
                                                                       std::int64_t width, const float*& w) {
  const float* v[kRows];
#pragma GCC unroll 2
  for (int r = 0; r < kRows; ++r) v[r] = values[r];
  for (std::int64_t k = 0; k < width; ++k, w += HalfBlocks::kColumns) {
    __m256 wk[4];
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) wk[g] = _mm256_load_ps(w + 8 * g);
#pragma GCC unroll 2
    for (int r = 0; r < kRows; ++r) {
      const __m256 value = _mm256_broadcast_ss(v[r] + k);
#pragma GCC unroll 4
      for (int g = 0; g < 4; ++g) sums[r][g] = _mm256_fmadd_ps(wk[g], value, sums[r][g]);
    }
  }
}

__attribute__((target("avx2,fma"), always_inline)) inline void gatesHalf(const __m256 (&sums)[4], float* cell,
                                                                         float* out, std::int64_t units) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 two = _mm256_set1_ps(2.0f);
  const __m256 input = _mm256_div_ps(one, _mm256_add_ps(one, exponentialOf(sums[0])));
  const __m256 forget = _mm256_div_ps(one, _mm256_add_ps(one, exponentialOf(sums[1])));
  const __m256 candidate = _mm256_sub_ps(_mm256_div_ps(two, _mm256_add_ps(one, exponentialOf(sums[2]))), one);
  const __m256 output = _mm256_div_ps(one, _mm256_add_ps(one, exponentialOf(sums[3])));
  const __m256 c = _mm256_fmadd_ps(forget, _mm256_loadu_ps(cell), _mm256_mul_ps(input, candidate));
  _mm256_storeu_ps(cell, c);
  const __m256 e = exponentialOf(_mm256_mul_ps(c, _mm256_set1_ps(-2.0f)));
  const __m256 h = _mm256_mul_ps(output, _mm256_sub_ps(_mm256_div_ps(two, _mm256_add_ps(one, e)), one));
  if (units >= 8) {
    _mm256_storeu_ps(out, h);
  } else {
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(units)),
                                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    _mm256_maskstore_ps(out, lanes, h);
  }
}

template <int kRows>
__attribute__((target("avx2,fma"))) void blockHalf(const LstmStep& step, std::int64_t first,
                                                   std::int64_t block) {
  const HalfBlocks blocks{step};
  const float* w = blocks.weights(block);
  __m256 sums[kRows][4];
#pragma GCC unroll 4
  for (int g = 0; g < 4; ++g) {
    const __m256 bias = _mm256_load_ps(blocks.bias(block) + 8 * g);
#pragma GCC unroll 2
    for (int r = 0; r < kRows; ++r) sums[r][g] = bias;
  }
  addHalf<kRows>(sums, step.inputs + first, step.inputWidth, w);
  addHalf<kRows>(sums, step.states + first, step.hidden, w);
#pragma GCC unroll 2
  for (int r = 0; r < kRows; ++r)
    gatesHalf(sums[r], blocks.cells(first + r, block), step.outputs[first + r] + 8 * block,
              step.hidden - 8 * block);
}

void stepHalf(const LstmStep& step) {
  for (std::int64_t block = 0; block < HalfBlocks{step}.count(); ++block) {
    for (std::int64_t first = 0; first < step.rows; first += kHalfRows) {
      if (step.rows - first >= 2) {
        blockHalf<2>(step, first, block);
      } else {
        blockHalf<1>(step, first, block);
      }
    }
  }
}

// The plain loop: a row's block of sums at a time, in the 8-lane kernel's blocks.
void stepPlain(const LstmStep& step) {
  const HalfBlocks blocks{step};
  constexpr std::int64_t kUnits = 8;
  for (std::int64_t r = 0; r < step.rows; ++r) {
    for (std::int64_t block = 0; block < blocks.count(); ++block) {
      float sums[HalfBlocks::kColumns];
      std::copy(blocks.bias(block), blocks.bias(block) + HalfBlocks::kColumns, sums);
      const float* w = blocks.weights(block);
      for (std::int64_t k = 0; k < valuesPerRow(step); ++k, w += HalfBlocks::kColumns) {
        const float value = k < step.inputWidth ? step.inputs[r][k] : step.states[r][k - step.inputWidth];
        for (std::int64_t c = 0; c < HalfBlocks::kColumns; ++c) sums[c] += value * w[c];
      }
      float* cell = blocks.cells(r, block);
      float* out = step.outputs[r] + kUnits * block;
      const std::int64_t units = std::min(kUnits, step.hidden - kUnits * block);
      for (std::int64_t u = 0; u < units; ++u) {
        const float input = 1.0f / (1.0f + exponentialOf(sums[u]));
        const float forget = 1.0f / (1.0f + exponentialOf(sums[kUnits + u]));
        const float candidate = 2.0f / (1.0f + exponentialOf(sums[2 * kUnits + u])) - 1.0f;
        const float output = 1.0f / (1.0f + exponentialOf(sums[3 * kUnits + u]));
        cell[u] = forget * cell[u] + input * candidate;
        out[u] = output * (2.0f / (1.0f + exponentialOf(-2.0f * cell[u])) - 1.0f);
      }
    }
  }
}

}  // namespace

void lstmStep(const LstmStep& step, Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return stepWide(step);
    case Lanes::eight:
      return stepHalf(step);
    case Lanes::one:
      return stepPlain(step);
  }
}

}  // namespace platform::detail
