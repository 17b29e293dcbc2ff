#include "platform/ml/detail/PackedFloatMatrix.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/ml/detail/ExponentialKernels.hpp"
#include "platform/ml/detail/OperatorTeam.hpp"
#include "platform/ml/detail/PackedPanelKernels.hpp"
#include "platform/ml/detail/PiecesOnThreads.hpp"

namespace platform::detail {
namespace {

// Inputs per pass: the 16 KB of a panel an 8-lane pass reads stay in the first-level cache
// while every block of rows goes over them (the 32 KB of a 16-lane pass's two panels, near
// enough). One depth for both widths keeps their sums, and so their bits, the same.
constexpr std::int64_t kDepth = 256;
// Panels one piece of work takes: its results stay in the second-level cache from pass to pass.
constexpr std::int64_t kPanelsPerPiece = 4;
// Rows one piece takes at most: a speech window's 188 frames whole, while a layer of few
// outputs over many rows (a segmentation model's 7 over 17,670) still has a piece for every
// thread.
constexpr std::int64_t kRowsPerPiece = 192;
// Rows packed and multiplied at a time: all of a 30 s window's frames, while a segmentation
// model's batch of windows does not pack a copy of its whole input (18 MB for 17,670 rows of
// 256).
constexpr std::int64_t kRowsPerCall = 8 * kRowsPerPiece;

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

bool PackedFloatMatrix::takesPackedProducts() { return widestLanes() != Lanes::one; }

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

void PackedFloatMatrix::multiply(const float* x, std::int64_t rows, const float* bias, float* y,
                                 Lanes lanes) const {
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
  const std::int64_t panels = (outputs_ + kPanel - 1) / kPanel;
  const std::int64_t panelGroups = (panels + kPanelsPerPiece - 1) / kPanelsPerPiece;
  // The last panel's outputs past the matrix's end: their sums go to a tile of their own, made
  // here, so that the operator threads allocate nothing (each would take a heap of the C
  // library's of its own).
  std::vector<float> tail(
      outputs_ % kPanel == 0 ? 0 : static_cast<std::size_t>(std::min(rows, kRowsPerCall) * kPanel));
  for (std::int64_t first = 0; first < rows; first += kRowsPerCall) {
    const std::int64_t count = std::min(kRowsPerCall, rows - first);
    // A lone row (a decoder's step) is read where it lies: packing it would cost a copy six
    // times its size and an allocation, on the calling thread alone, for every product.
    const bool lone = count == 1;
    const at::Tensor packedRows = lone ? at::Tensor() : packRows(x + first * inputs_, count, inputs_);
    const float* packed = lone ? x + first * inputs_ : packedRows.data_ptr<float>();
    const std::int64_t rowStep = lone ? 1 : kRowBlock;
    const std::int64_t rowGroups = (count + kRowsPerPiece - 1) / kRowsPerPiece;
    const std::int64_t threads = threadsForPieces(
        panelGroups * rowGroups, std::min(count, kRowsPerPiece) * inputs_ * kPanel * kPanelsPerPiece);
    // The row groups of one group of panels follow each other, so that threads taking them at
    // once share its weights in the last-level cache.
    takePieces(panelGroups * rowGroups, threads, [&](std::int64_t piece, std::int64_t) {
      const std::int64_t panelGroup = piece / rowGroups;
      const std::int64_t firstRow = piece % rowGroups * kRowsPerPiece;
      multiplyPiece(packed, rowStep, firstRow, std::min(count, firstRow + kRowsPerPiece), bias,
                    y + first * outputs_, tail, panelGroup * kPanelsPerPiece,
                    std::min(panels, (panelGroup + 1) * kPanelsPerPiece), lanes);
    });
  }
}

void PackedFloatMatrix::multiplyPiece(const float* packed, std::int64_t rowStep, std::int64_t firstRow,
                                      std::int64_t endRow, const float* bias, float* y,
                                      std::vector<float>& tail, std::int64_t firstPanel,
                                      std::int64_t endPanel, Lanes lanes) const {
  const std::int64_t whole = outputs_ / kPanel;  // panels whose 16 outputs all exist
  const bool hasTail = endPanel > whole;
  std::array<float, kPanel> tailBias{};
  if (hasTail && bias != nullptr) std::copy(bias + whole * kPanel, bias + outputs_, tailBias.begin());
  const std::int64_t passRows = rowsPerPass(lanes);
  for (std::int64_t depthFrom = 0; depthFrom < inputs_; depthFrom += kDepth) {
    const std::int64_t depth = std::min(kDepth, inputs_ - depthFrom);
    const bool firstPass = depthFrom == 0;
    for (std::int64_t panel = firstPanel; panel < endPanel;) {
      const bool inTail = panel >= whole;
      // Whole panels side by side in a pass where the vectors take several; the last one,
      // whose results go through the tile, alone.
      const std::int64_t panels =
          inTail ? 1 : std::min({panelsPerPass(lanes), endPanel - panel, whole - panel});
      float* target = inTail ? tail.data() : y + panel * kPanel;
      const std::int64_t stride = inTail ? kPanel : outputs_;
      const float* panelBias = bias == nullptr ? nullptr : inTail ? tailBias.data() : bias + panel * kPanel;
      PanelPass pass;
      pass.rowBlockStride = kRowBlock * inputs_;
      pass.rowStep = rowStep;
      pass.panel = this->panel(panel) + depthFrom * kPanel;
      pass.panelStride = inputs_ * kPanel;
      pass.panels = panels;
      pass.depth = depth;
      pass.stride = stride;
      for (std::int64_t row = firstRow; row < endRow; row += passRows) {
        pass.rows = packed + row * inputs_ + depthFrom * rowStep;
        pass.rowCount = std::min(passRows, endRow - row);
        pass.y = target + row * stride;
        pass.addend = firstPass ? panelBias : pass.y;
        pass.addendStride = firstPass ? 0 : stride;
        runPanelPass(pass, lanes);
      }
      panel += panels;
    }
  }
  for (std::int64_t r = firstRow; r < endRow && hasTail; ++r) {
    std::copy_n(tail.data() + r * kPanel, outputs_ - whole * kPanel, y + r * outputs_ + whole * kPanel);
  }
}

}  // namespace platform::detail
