#include "platform/ml/detail/PanelPackedProduct.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/ml/detail/LaneVectors.hpp"
#include "platform/ml/detail/MatrixStarts.hpp"
#include "platform/ml/detail/OperatorTeam.hpp"
#include "platform/ml/detail/RegisterBlockedProduct.hpp"

namespace platform::detail {
namespace {

// Vectors of columns one panel holds: with six rows their sums, the loaded values and a factor
// fit the registers of 256-bit vectors.
constexpr int kPanelVectors = 2;
constexpr int kRowsAtOnce = 6;
// Passes of rows and panels one piece of work takes at most: its panels (a few tens of
// kilobytes each) are read from the second-level cache by all its rows, and a product of a
// hundred rows still has pieces for every thread.
constexpr std::int64_t kPiecePasses = 16;
constexpr std::int64_t kPiecePanels = 2;
// Matrix rows one piece of the copy into panels takes.
constexpr std::int64_t kPackRows = 16;
// Rows below which the row kernels, which copy nothing, are as fast: the copy costs about
// what a pass of 16 rows over the matrix does, and at 128 rows (a flow estimator's frames
// beside its weights) it took a sixth of the products' time for what the panels saved.
constexpr std::int64_t kLeastRows = 256;

// Rows rows of `a` (each of `inner`) times one panel (`inner` rows of `width` values) into
// `out`, `width` columns a row.
using PassKernel = void (*)(const float* a, std::int64_t inner, const float* panel, std::int64_t width,
                            float* out, std::int64_t outStride);

template <int Rows>
struct Sixteen {
  __attribute__((target("avx512f"), flatten)) static void run(const float* a, std::int64_t inner,
                                                              const float* panel, std::int64_t width,
                                                              float* out, std::int64_t outStride) {
    registerBlockedProduct<SixteenLanes, Rows, kPanelVectors>(a, inner, panel, width, inner, out, outStride);
  }
};

template <int Rows>
struct Eight {
  __attribute__((target("avx2,fma"), flatten)) static void run(const float* a, std::int64_t inner,
                                                               const float* panel, std::int64_t width,
                                                               float* out, std::int64_t outStride) {
    registerBlockedProduct<EightLanes, Rows, kPanelVectors>(a, inner, panel, width, inner, out, outStride);
  }
};

// The same sums one column at a time, where the processor has no vectors for them.
template <int Rows>
struct Plain {
  static void run(const float* a, std::int64_t inner, const float* panel, std::int64_t width, float* out,
                  std::int64_t outStride) {
    for (int r = 0; r < Rows; ++r) {
      for (std::int64_t column = 0; column < width; ++column) {
        float sum = 0.0f;
        for (std::int64_t k = 0; k < inner; ++k)
          sum = std::fma(a[r * inner + k], panel[k * width + column], sum);
        out[r * outStride + column] = sum;
      }
    }
  }
};

// The kernels for 1 to kRowsAtOnce rows, at index rows - 1.
template <template <int> typename Kernel, std::size_t... Rows>
constexpr std::array<PassKernel, sizeof...(Rows)> kernelsByRows(std::index_sequence<Rows...>) {
  return {Kernel<static_cast<int>(Rows) + 1>::run...};
}

const std::array<PassKernel, kRowsAtOnce>& passKernels(Lanes lanes) {
  static constexpr auto kSixteen = kernelsByRows<Sixteen>(std::make_index_sequence<kRowsAtOnce>());
  static constexpr auto kEight = kernelsByRows<Eight>(std::make_index_sequence<kRowsAtOnce>());
  static constexpr auto kPlain = kernelsByRows<Plain>(std::make_index_sequence<kRowsAtOnce>());
  return lanes == Lanes::sixteen ? kSixteen : lanes == Lanes::eight ? kEight : kPlain;
}

std::int64_t panelWidth(Lanes lanes) {
  return kPanelVectors * (lanes == Lanes::sixteen ? 16 : lanes == Lanes::eight ? 8 : 1);
}

// `rows` rows of `a` times the panel of columns [first, first + width) into `y` (`columns` a
// row); a panel past the last column goes through a tile of its own, of which the columns
// that exist are kept.
void rowsTimesPanel(const std::array<PassKernel, kRowsAtOnce>& kernels, const float* a, std::int64_t rows,
                    std::int64_t inner, const float* panel, std::int64_t width, float* y,
                    std::int64_t columns, std::int64_t first) {
  const std::int64_t kept = std::min(width, columns - first);
  std::array<float, kRowsAtOnce * 32> tile{};
  for (std::int64_t row = 0; row < rows; row += kRowsAtOnce) {
    const std::int64_t count = std::min<std::int64_t>(kRowsAtOnce, rows - row);
    const PassKernel kernel = kernels[static_cast<std::size_t>(count - 1)];
    float* out = y + row * columns + first;
    if (kept == width) {
      kernel(a + row * inner, inner, panel, width, out, columns);
      continue;
    }
    kernel(a + row * inner, inner, panel, width, tile.data(), width);
    for (std::int64_t r = 0; r < count; ++r) std::copy_n(tile.data() + r * width, kept, out + r * columns);
  }
}

// Each matrix of `b` (through its strides, the matrices at `starts`) copied into panels of
// `width` columns, one after another, the last one filled with zeros past its columns. A
// matrix in rows is cut into stretches of rows, each read line after line and spread over
// all the panels; any other (a transposed view: attention scores' keys) panel by panel,
// column after column.
void packPanels(const at::Tensor& b, const std::vector<std::int64_t>& starts, std::int64_t width,
                float* packed) {
  const std::int64_t inner = b.size(-2);
  const std::int64_t columns = b.size(-1);
  const std::int64_t rowStride = b.stride(-2), columnStride = b.stride(-1);
  const std::int64_t panels = (columns + width - 1) / width;
  const std::int64_t whole = columns / width;
  const auto batch = static_cast<std::int64_t>(starts.size());
  const float* matrices = b.data_ptr<float>();
  const auto panelOf = [&](std::int64_t matrix, std::int64_t panel) {
    return packed + (matrix * panels + panel) * inner * width;
  };
  const auto fillTail = [&](std::int64_t matrix, std::int64_t k) {
    if (whole == panels) return;
    float* to = panelOf(matrix, whole) + k * width;
    std::fill(to + (columns - whole * width), to + width, 0.0f);
  };
  if (columnStride == 1) {
    const std::int64_t stretches = (inner + kPackRows - 1) / kPackRows;
    at::parallel_for(0, batch * stretches, leastPiecesPerThread(kPackRows * columns),
                     [&](std::int64_t begin, std::int64_t end) {
                       for (std::int64_t piece = begin; piece < end; ++piece) {
                         const std::int64_t matrix = piece / stretches;
                         const std::int64_t first = piece % stretches * kPackRows;
                         for (std::int64_t k = first; k < std::min(inner, first + kPackRows); ++k) {
                           const float* row =
                               matrices + starts[static_cast<std::size_t>(matrix)] + k * rowStride;
                           for (std::int64_t panel = 0; panel < panels; ++panel) {
                             const std::int64_t kept = std::min(width, columns - panel * width);
                             std::memcpy(panelOf(matrix, panel) + k * width, row + panel * width,
                                         static_cast<std::size_t>(kept) * sizeof(float));
                           }
                           fillTail(matrix, k);
                         }
                       }
                     });
    return;
  }
  at::parallel_for(
      0, batch * panels, leastPiecesPerThread(inner * width), [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t piece = begin; piece < end; ++piece) {
          const std::int64_t matrix = piece / panels;
          const std::int64_t panel = piece % panels;
          const std::int64_t kept = std::min(width, columns - panel * width);
          float* to = panelOf(matrix, panel);
          for (std::int64_t c = 0; c < kept; ++c) {
            const float* column =
                matrices + starts[static_cast<std::size_t>(matrix)] + (panel * width + c) * columnStride;
            for (std::int64_t k = 0; k < inner; ++k) to[k * width + c] = column[k * rowStride];
          }
          if (panel == whole)
            for (std::int64_t k = 0; k < inner; ++k) fillTail(matrix, k);
        }
      });
}

}  // namespace

bool takesPanelProduct(std::int64_t rows) { return rows >= kLeastRows; }

at::Tensor panelProduct(const at::Tensor& a, const at::Tensor& b, Lanes lanes) {
  const at::Tensor left = a.contiguous();
  const std::int64_t rows = a.size(-2);
  const std::int64_t inner = a.size(-1);
  const std::int64_t columns = b.size(-1);
  std::vector<std::int64_t> shape(a.sizes().begin(), a.sizes().end());
  shape.back() = columns;
  at::Tensor result = at::empty(shape, a.options());
  if (result.numel() == 0) return result;
  const std::vector<std::int64_t> starts = matrixStarts(b);
  const auto batch = static_cast<std::int64_t>(starts.size());

  const std::int64_t width = panelWidth(lanes);
  const std::int64_t panels = (columns + width - 1) / width;
  at::Tensor packed = at::empty({batch, panels, inner, width}, a.options());
  float* panelData = packed.data_ptr<float>();
  packPanels(b, starts, width, panelData);

  // Row blocks of at most kPiecePasses passes, of whole passes but for the last, as even as may be.
  const std::int64_t passes = (rows + kRowsAtOnce - 1) / kRowsAtOnce;
  const std::int64_t rowBlocks = (passes + kPiecePasses - 1) / kPiecePasses;
  const std::int64_t blockRows = (passes + rowBlocks - 1) / rowBlocks * kRowsAtOnce;
  const std::int64_t panelBlocks = (panels + kPiecePanels - 1) / kPiecePanels;
  const auto& kernels = passKernels(lanes);
  const float* in = left.data_ptr<float>();
  float* out = result.data_ptr<float>();
  const std::int64_t grain =
      leastPiecesPerThread(std::min(rows, blockRows) * inner * std::min(columns, kPiecePanels * width));
  at::parallel_for(0, batch * rowBlocks * panelBlocks, grain, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t piece = begin; piece < end; ++piece) {
      const std::int64_t matrix = piece / (rowBlocks * panelBlocks);
      const std::int64_t row = piece / panelBlocks % rowBlocks * blockRows;
      const std::int64_t firstPanel = piece % panelBlocks * kPiecePanels;
      const std::int64_t lastPanel = std::min(panels, firstPanel + kPiecePanels);
      for (std::int64_t p = firstPanel; p < lastPanel; ++p) {
        rowsTimesPanel(kernels, in + (matrix * rows + row) * inner, std::min(blockRows, rows - row), inner,
                       panelData + (matrix * panels + p) * inner * width, width,
                       out + (matrix * rows + row) * columns, columns, p * width);
      }
    }
  });
  return result;
}

}  // namespace platform::detail
