// The inner loops of the packed float product (PackedFloatMatrix.hpp): one pass over a
// stretch of inputs, for a block of packed rows and one or two panels of weights, its sums
// kept in registers.
//
// Each result of a pass is its sum of products in input order, one fused multiply-add per
// input from zero, plus the addend: the 8-lane and 16-lane loops give the same bits.
#pragma once

#include <cstdint>

#include "platform/ml/detail/ExponentialKernels.hpp"

namespace platform::detail {

// Outputs per panel: for each input, the weights of 16 outputs side by side.
inline constexpr std::int64_t kPanel = 16;
// Rows packed side by side: for each input, the values of six rows.
inline constexpr std::int64_t kRowBlock = 6;

struct PanelPass {
  const float* rows = nullptr;  // a block of packed rows at the pass's first input
  // Floats from one input's values of the rows to the next input's: kRowBlock for packed rows,
  // 1 for a lone row read where it lies (rowCount 1), which then needs no packed copy.
  std::int64_t rowStep = kRowBlock;
  std::int64_t rowBlockStride = 0;  // floats from one block of packed rows to the next
  std::int64_t rowCount = 0;        // rows of the pass, at most rowsPerPass()
  const float* panel = nullptr;     // the first panel's weights at the pass's first input
  std::int64_t panelStride = 0;     // floats from that panel to the next
  std::int64_t panels = 1;          // panels of the pass, at most panelsPerPass()
  std::int64_t depth = 0;           // inputs of the pass
  const float* addend = nullptr;    // added to the sums: kPanel · panels values per row, or null
  std::int64_t addendStride = 0;    // floats from one row's addend to the next (0: the same)
  float* y = nullptr;               // the results, kPanel · panels values per row
  std::int64_t stride = 0;          // floats from one row's results to the next
};

// The rows and panels one pass takes with these vectors: six rows of one panel in twelve
// 8-lane sums; twelve rows of two panels in twenty-four 16-lane sums, which the wider
// registers hold, each weight vector loaded once for twelve rows.
std::int64_t rowsPerPass(Lanes lanes);
std::int64_t panelsPerPass(Lanes lanes);

// Runs `pass` in `lanes`, which must be Lanes::eight or Lanes::sixteen and run here.
void runPanelPass(const PanelPass& pass, Lanes lanes);

}  // namespace platform::detail
