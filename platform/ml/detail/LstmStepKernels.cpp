#include "platform/ml/detail/LstmStepKernels.hpp"

#include <algorithm>

#include "platform/ml/detail/ExponentialVectors.hpp"
#include "platform/ml/detail/LaneVectors.hpp"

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

// Adds the products of `width` values of each of the rows `values` with the weights from `w`
// on (advanced past them) to the rows' sums of a block's four gate vectors.
template <typename Vectors, int kRows>
void addInVectors(typename Vectors::Floats (&sums)[kRows][4], const float* const* values, std::int64_t width,
                  const float*& w) {
  constexpr int kLanes = Vectors::kLanes;
  const float* v[kRows];
#pragma GCC unroll 4
  for (int r = 0; r < kRows; ++r) v[r] = values[r];
  for (std::int64_t k = 0; k < width; ++k, w += Blocks<kLanes>::kColumns) {
    typename Vectors::Floats wk[4];
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) wk[g] = Vectors::load(w + kLanes * g);
#pragma GCC unroll 4
    for (int r = 0; r < kRows; ++r) {
      const typename Vectors::Floats value = Vectors::broadcast(v[r][k]);
#pragma GCC unroll 4
      for (int g = 0; g < 4; ++g) sums[r][g] = Vectors::fmadd(wk[g], value, sums[r][g]);
    }
  }
}

// The activations of a block's gate sums, the cell update, and the new hidden states of the
// first `units` lanes (those that are hidden units).
template <typename Vectors>
void gatesInVectors(const typename Vectors::Floats (&sums)[4], float* cell, float* out, std::int64_t units) {
  using Floats = typename Vectors::Floats;
  const Floats one = Vectors::broadcast(1.0f);
  const Floats two = Vectors::broadcast(2.0f);
  const Floats input = Vectors::div(one, Vectors::add(one, Vectors::exponential(sums[0])));
  const Floats forget = Vectors::div(one, Vectors::add(one, Vectors::exponential(sums[1])));
  const Floats candidate =
      Vectors::sub(Vectors::div(two, Vectors::add(one, Vectors::exponential(sums[2]))), one);
  const Floats output = Vectors::div(one, Vectors::add(one, Vectors::exponential(sums[3])));
  const Floats c = Vectors::fmadd(forget, Vectors::load(cell), Vectors::mul(input, candidate));
  Vectors::store(cell, c);
  const Floats e = Vectors::exponential(Vectors::mul(c, Vectors::broadcast(-2.0f)));
  Vectors::storeFirst(out, Vectors::mul(output, Vectors::sub(Vectors::div(two, Vectors::add(one, e)), one)),
                      units);
}

// `kRows` rows from `first` on through the block `block`: its sums from the bias, the inputs'
// and the states' products, then its gates.
template <typename Vectors, int kRows>
void blockInVectors(const LstmStep& step, std::int64_t first, std::int64_t block) {
  constexpr int kLanes = Vectors::kLanes;
  const Blocks<kLanes> blocks{step};
  const float* w = blocks.weights(block);
  typename Vectors::Floats sums[kRows][4];
#pragma GCC unroll 4
  for (int g = 0; g < 4; ++g) {
    const typename Vectors::Floats bias = Vectors::load(blocks.bias(block) + kLanes * g);
#pragma GCC unroll 4
    for (int r = 0; r < kRows; ++r) sums[r][g] = bias;
  }
  addInVectors<Vectors, kRows>(sums, step.inputs + first, step.inputWidth, w);
  addInVectors<Vectors, kRows>(sums, step.states + first, step.hidden, w);
#pragma GCC unroll 4
  for (int r = 0; r < kRows; ++r)
    gatesInVectors<Vectors>(sums[r], blocks.cells(first + r, block), step.outputs[first + r] + kLanes * block,
                            step.hidden - kLanes * block);
}

// Four rows to a pass, the block's four gate vectors each: a weight vector serves four rows
// and a row's value four vectors, two loads to four multiply-adds. The first-level cache
// takes the loads: the weights come in order from the second-level one (a direction's are
// about 0.75 MB for the segmentation model).
constexpr int kWideRows = 4;

template <int kRows>
__attribute__((target("avx512f"), flatten)) void blockWide(const LstmStep& step, std::int64_t first,
                                                           std::int64_t block) {
  blockInVectors<SixteenLanes, kRows>(step, first, block);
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
__attribute__((target("avx2,fma"), flatten)) void blockHalf(const LstmStep& step, std::int64_t first,
                                                            std::int64_t block) {
  blockInVectors<EightLanes, kRows>(step, first, block);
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
