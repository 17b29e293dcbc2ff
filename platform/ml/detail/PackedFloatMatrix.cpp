#include "platform/ml/detail/PackedFloatMatrix.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/ml/detail/ExponentialKernels.hpp"
#include "platform/ml/detail/OperatorTeam.hpp"
#include "platform/ml/detail/PiecesOnThreads.hpp"

namespace platform::detail {
namespace {

// Outputs per panel: two vectors of 8.
constexpr std::int64_t kPanel = 16;
// Rows one kernel call takes: their twelve sums, the two loaded vectors of a panel and a
// factor fill 15 of the 16 registers.
constexpr std::int64_t kRowBlock = 6;
// Inputs per pass: the 16 KB of a panel a pass reads stay in the first-level cache while
// every block of rows goes over them.
constexpr std::int64_t kDepth = 256;
// Panels one piece of work takes: its results stay in the second-level cache from pass to pass.
constexpr std::int64_t kPanelsPerPiece = 4;

// Row `Row` of a kernel's block, where the block has that row: one input's multiply-add into
// its two sums...
template <int Rows, int Row>
__attribute__((target("avx2,fma"), always_inline)) inline void addProducts(const float* factors, __m256 low,
                                                                           __m256 high, __m256& lowSums,
                                                                           __m256& highSums) {
  if constexpr (Row < Rows) {
    const __m256 factor = _mm256_broadcast_ss(factors + Row);
    lowSums = _mm256_fmadd_ps(factor, low, lowSums);
    highSums = _mm256_fmadd_ps(factor, high, highSums);
  }
}

// ...and its 16 results: the sums plus `addend` (when there is one), stored in `y`.
template <int Rows, int Row>
__attribute__((target("avx2,fma"), always_inline)) inline void storeRow(__m256 lowSums, __m256 highSums,
                                                                        const float* addend,
                                                                        std::int64_t addendStride, float* y,
                                                                        std::int64_t stride) {
  if constexpr (Row < Rows) {
    if (addend != nullptr) {
      lowSums = _mm256_add_ps(lowSums, _mm256_loadu_ps(addend + Row * addendStride));
      highSums = _mm256_add_ps(highSums, _mm256_loadu_ps(addend + Row * addendStride + 8));
    }
    _mm256_storeu_ps(y + Row * stride, lowSums);
    _mm256_storeu_ps(y + Row * stride + 8, highSums);
  }
}

// `Rows` packed rows (six values per input, see packRows) times `depth` inputs of a panel,
// plus `addend` (16 values per row, `addendStride` apart: the bias with stride 0, or the
// earlier passes' sums in `y` itself), into 16 values of each row of `y`, `stride` apart.
// The sums are named variables: the compiler kept an array of them in memory, at a third of
// the speed.
template <int Rows>
__attribute__((target("avx2,fma"))) void panelKernel(const float* rows, const float* panel,
                                                     std::int64_t depth, const float* addend,
                                                     std::int64_t addendStride, float* y,
                                                     std::int64_t stride) {
  const __m256 zero = _mm256_setzero_ps();
  __m256 low0 = zero, high0 = zero, low1 = zero, high1 = zero, low2 = zero, high2 = zero;
  __m256 low3 = zero, high3 = zero, low4 = zero, high4 = zero, low5 = zero, high5 = zero;
#pragma GCC unroll 4
  for (std::int64_t k = 0; k < depth; ++k) {
    const __m256 low = _mm256_load_ps(panel + kPanel * k);
    const __m256 high = _mm256_load_ps(panel + kPanel * k + 8);
    const float* factors = rows + kRowBlock * k;
    addProducts<Rows, 0>(factors, low, high, low0, high0);
    addProducts<Rows, 1>(factors, low, high, low1, high1);
    addProducts<Rows, 2>(factors, low, high, low2, high2);
    addProducts<Rows, 3>(factors, low, high, low3, high3);
    addProducts<Rows, 4>(factors, low, high, low4, high4);
    addProducts<Rows, 5>(factors, low, high, low5, high5);
  }
  storeRow<Rows, 0>(low0, high0, addend, addendStride, y, stride);
  storeRow<Rows, 1>(low1, high1, addend, addendStride, y, stride);
  storeRow<Rows, 2>(low2, high2, addend, addendStride, y, stride);
  storeRow<Rows, 3>(low3, high3, addend, addendStride, y, stride);
  storeRow<Rows, 4>(low4, high4, addend, addendStride, y, stride);
  storeRow<Rows, 5>(low5, high5, addend, addendStride, y, stride);
}

using PanelKernel = void (*)(const float*, const float*, std::int64_t, const float*, std::int64_t, float*,
                             std::int64_t);
constexpr std::array<PanelKernel, kRowBlock + 1> kKernels = {
    nullptr, panelKernel<1>, panelKernel<2>, panelKernel<3>, panelKernel<4>, panelKernel<5>, panelKernel<6>};

// `rows` rows of `x` in blocks of six: for each input, the six rows' values side by side (zeros
// past the last row), so a kernel's factors come from one cache line instead of six rows
// whose equal offsets share a set of the first-level cache.
at::Tensor packRows(const float* x, std::int64_t rows, std::int64_t inputs) {
  const std::int64_t blocks = (rows + kRowBlock - 1) / kRowBlock;
  at::Tensor packed = at::empty({blocks * kRowBlock * inputs}, at::kFloat);
  float* out = packed.data_ptr<float>();
  const std::int64_t grain = leastPiecesPerThread(kRowBlock * inputs);
  at::parallel_for(0, blocks, grain, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t block = begin; block < end; ++block) {
      const std::int64_t first = block * kRowBlock;
      const std::int64_t count = std::min(kRowBlock, rows - first);
      float* to = out + first * inputs;
      for (std::int64_t k = 0; k < inputs; ++k) {
        for (std::int64_t r = 0; r < kRowBlock; ++r)
          to[kRowBlock * k + r] = r < count ? x[(first + r) * inputs + k] : 0.0f;
      }
    }
  });
  return packed;
}

// The panel of `count` (at most 16) weight rows of `inputs` from `rows` into `panel`: for each
// input, the rows' weights side by side. The places of missing rows stay as they are.
void packPanel(const float* rows, std::int64_t count, std::int64_t inputs, float* panel) {
  for (std::int64_t k = 0; k < inputs; ++k) {
    for (std::int64_t o = 0; o < count; ++o) panel[k * kPanel + o] = rows[o * inputs + k];
  }
}

}  // namespace

bool PackedFloatMatrix::takesPackedProducts() { return widestLanes() == Lanes::eight; }

bool PackedFloatMatrix::replaces(const at::Tensor& weight) {
  return weight.use_count() == 1 && weight.storage().use_count() == 1 && weight.storage_offset() == 0 &&
         weight.storage().nbytes() == weight.nbytes();
}

PackedFloatMatrix::PackedFloatMatrix(at::Tensor weight) : inputs_(weight.size(1)), outputs_(weight.size(0)) {
  const std::int64_t whole = outputs_ / kPanel;
  const std::int64_t panelSize = inputs_ * kPanel;
  const std::int64_t rest = outputs_ - whole * kPanel;
  if (rest > 0) {
    tail_ = at::zeros({panelSize}, at::kFloat);
    packPanel(weight.data_ptr<float>() + whole * panelSize, rest, inputs_, tail_.data_ptr<float>());
  }
  if (replaces(weight)) {
    // Each whole panel from a copy of its own rows, into the place they held; the rows of the
    // last panel, in their tile now, are left where they lie, unused.
    panels_ = std::move(weight).view({-1});
    std::vector<float> rows(static_cast<std::size_t>(panelSize));
    for (std::int64_t panel = 0; panel < whole; ++panel) {
      float* place = panels_.data_ptr<float>() + panel * panelSize;
      std::copy_n(place, panelSize, rows.data());
      packPanel(rows.data(), kPanel, inputs_, place);
    }
    return;
  }
  panels_ = at::empty({whole * panelSize}, at::kFloat);
  for (std::int64_t panel = 0; panel < whole; ++panel) {
    packPanel(weight.data_ptr<float>() + panel * panelSize, kPanel, inputs_,
              panels_.data_ptr<float>() + panel * panelSize);
  }
}

const float* PackedFloatMatrix::panel(std::int64_t index) const {
  return index < outputs_ / kPanel ? panels_.data_ptr<float>() + index * inputs_ * kPanel
                                   : tail_.data_ptr<float>();
}

at::Tensor PackedFloatMatrix::unpacked() const {
  at::Tensor weight = at::empty({outputs_, inputs_}, at::kFloat);
  float* to = weight.data_ptr<float>();
  for (std::int64_t o = 0; o < outputs_; ++o) {
    const float* column = panel(o / kPanel) + o % kPanel;
    for (std::int64_t k = 0; k < inputs_; ++k) to[o * inputs_ + k] = column[k * kPanel];
  }
  return weight;
}

void PackedFloatMatrix::multiply(const float* x, std::int64_t rows, const float* bias, float* y) const {
  if (rows <= 0) return;
  if (inputs_ == 0) {
    for (std::int64_t r = 0; r < rows; ++r) {
      if (bias == nullptr) {
        std::fill_n(y + r * outputs_, outputs_, 0.0f);
      } else {
        std::copy_n(bias, outputs_, y + r * outputs_);
      }
    }
    return;
  }
  const at::Tensor packedRows = packRows(x, rows, inputs_);
  const float* packed = packedRows.data_ptr<float>();
  const std::int64_t panels = (outputs_ + kPanel - 1) / kPanel;
  const std::int64_t pieces = (panels + kPanelsPerPiece - 1) / kPanelsPerPiece;
  const std::int64_t threads = threadsForPieces(pieces, rows * inputs_ * kPanel * kPanelsPerPiece);
  // The last panel's outputs past the matrix's end: their sums go to a tile of their own, made
  // here, so that the operator threads allocate nothing (each would take a heap of the C
  // library's of its own).
  std::vector<float> tail(outputs_ % kPanel == 0 ? 0 : static_cast<std::size_t>(rows * kPanel));
  takePieces(pieces, threads, [&](std::int64_t piece, std::int64_t) {
    multiplyPiece(packed, rows, bias, y, tail, piece * kPanelsPerPiece,
                  std::min(panels, (piece + 1) * kPanelsPerPiece));
  });
}

void PackedFloatMatrix::multiplyPiece(const float* packed, std::int64_t rows, const float* bias, float* y,
                                      std::vector<float>& tail, std::int64_t firstPanel,
                                      std::int64_t endPanel) const {
  const std::int64_t whole = outputs_ / kPanel;  // panels whose 16 outputs all exist
  const bool hasTail = endPanel > whole;
  std::array<float, kPanel> tailBias{};
  if (hasTail && bias != nullptr) std::copy(bias + whole * kPanel, bias + outputs_, tailBias.begin());
  for (std::int64_t depthFrom = 0; depthFrom < inputs_; depthFrom += kDepth) {
    const std::int64_t depth = std::min(kDepth, inputs_ - depthFrom);
    const bool firstPass = depthFrom == 0;
    for (std::int64_t panel = firstPanel; panel < endPanel; ++panel) {
      const bool inTail = panel >= whole;
      float* target = inTail ? tail.data() : y + panel * kPanel;
      const std::int64_t stride = inTail ? kPanel : outputs_;
      const float* panelBias = bias == nullptr ? nullptr : inTail ? tailBias.data() : bias + panel * kPanel;
      const float* stretch = this->panel(panel) + depthFrom * kPanel;
      for (std::int64_t row = 0; row < rows; row += kRowBlock) {
        float* out = target + row * stride;
        kKernels[std::min(kRowBlock, rows - row)](packed + row * inputs_ + depthFrom * kRowBlock, stretch,
                                                  depth, firstPass ? panelBias : out, firstPass ? 0 : stride,
                                                  out, stride);
      }
    }
  }
  for (std::int64_t r = 0; r < rows && hasTail; ++r) {
    std::copy_n(tail.data() + r * kPanel, outputs_ - whole * kPanel, y + r * outputs_ + whole * kPanel);
  }
}

}  // namespace platform::detail
