#include "platform/ml/detail/ChannelMajorConv1d.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <immintrin.h>
#include <torch/csrc/jit/ir/constants.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/custom_class.h>
#include <torch/library.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/LinearConstants.hpp"
#include "platform/ml/detail/PiecesOnThreads.hpp"

namespace platform::detail {
namespace {

constexpr std::int64_t kTileRows = 4;      // output channels of a tile
constexpr std::int64_t kTileColumns = 24;  // output samples of a tile: three vectors
constexpr std::int64_t kPieceTiles = 16;   // tiles of rows in one piece of work
constexpr std::int64_t kPieceColumns = 10 * kTileColumns;
// At most this much of the padded signal a piece reads: its tiles of rows each read it
// again, from a core's 512 kB second-level cache when it fits. Over kPieceColumns a
// decoder's 1090 inputs are 1 MB, read again by each tile from the shared cache.
constexpr std::int64_t kPieceSignalBytes = 384 * 1024;

// One signal's convolution: the padded input rows and where the output goes.
struct PaddedSignal {
  const float* padded;  // inputs × stride, the zero padding written out
  std::int64_t stride;  // of a padded row
  float* output;        // outputs × length
  std::int64_t length;  // output samples
};

struct PackedTaps {
  const float* packed;  // row tiles × inputs × taps × kTileRows
  const float* bias;    // outputs, rounded up to kTileRows
  std::int64_t outputs;
  std::int64_t inputs;
  std::int64_t taps;
  std::int64_t dilation;
};

// One output row's weight times the tile's three input vectors, added to the row's sums.
__attribute__((target("avx2,fma"), always_inline)) inline void addRowProducts(const float* weight, __m256 x0,
                                                                              __m256 x1, __m256 x2,
                                                                              __m256& s0, __m256& s1,
                                                                              __m256& s2) {
  const __m256 w = _mm256_broadcast_ss(weight);
  s0 = _mm256_fmadd_ps(w, x0, s0);
  s1 = _mm256_fmadd_ps(w, x1, s1);
  s2 = _mm256_fmadd_ps(w, x2, s2);
}

// Output rows [row, row + kTileRows) and samples [column, column + kTileColumns); rows and samples
// past the output's are computed on zeros and dropped. The twelve sums are spelled out: in
// arrays the compiler kept them in memory.
__attribute__((target("avx2,fma"))) void convolveTile(const PaddedSignal& signal, const PackedTaps& taps,
                                                      std::int64_t row, std::int64_t column) {
  __m256 s00 = _mm256_broadcast_ss(taps.bias + row);
  __m256 s10 = _mm256_broadcast_ss(taps.bias + row + 1);
  __m256 s20 = _mm256_broadcast_ss(taps.bias + row + 2);
  __m256 s30 = _mm256_broadcast_ss(taps.bias + row + 3);
  __m256 s01 = s00, s02 = s00, s11 = s10, s12 = s10, s21 = s20, s22 = s20, s31 = s30, s32 = s30;
  // In locals: read through the structures, the loop bounds were loaded again every step.
  const std::int64_t inputs = taps.inputs;
  const std::int64_t count = taps.taps;
  const std::int64_t dilation = taps.dilation;
  const std::int64_t stride = signal.stride;
  // The samples two inputs on are asked for before this input's products: the hardware's
  // prefetcher does not follow rows a stride apart, and each new row's first loads waited
  // on the second-level cache (a tenth of the time at 11 taps, more at 3).
  const std::int64_t reach = kTileColumns + dilation * (count - 1);
  const float* w = taps.packed + row * inputs * count;
  for (std::int64_t input = 0; input < inputs; ++input) {
    const float* source = signal.padded + input * stride + column;
    if (input + 2 < inputs)
      for (std::int64_t line = 0; line < reach; line += 16)
        _mm_prefetch(source + 2 * stride + line, _MM_HINT_T0);
    for (std::int64_t tap = 0; tap < count; ++tap, w += kTileRows) {
      const float* at = source + tap * dilation;
      const __m256 x0 = _mm256_loadu_ps(at);
      const __m256 x1 = _mm256_loadu_ps(at + 8);
      const __m256 x2 = _mm256_loadu_ps(at + 16);
      addRowProducts(w, x0, x1, x2, s00, s01, s02);
      addRowProducts(w + 1, x0, x1, x2, s10, s11, s12);
      addRowProducts(w + 2, x0, x1, x2, s20, s21, s22);
      addRowProducts(w + 3, x0, x1, x2, s30, s31, s32);
    }
  }
  alignas(32) float sums[kTileRows][kTileColumns];
  const __m256 all[kTileRows][3] = {{s00, s01, s02}, {s10, s11, s12}, {s20, s21, s22}, {s30, s31, s32}};
  const std::int64_t rows = std::min(kTileRows, taps.outputs - row);
  const std::int64_t columns = std::min(kTileColumns, signal.length - column);
  for (std::int64_t r = 0; r < rows; ++r) {
    float* out = signal.output + (row + r) * signal.length + column;
    if (columns == kTileColumns) {
      for (int v = 0; v < 3; ++v) _mm256_storeu_ps(out + 8 * v, all[r][v]);
    } else {
      for (int v = 0; v < 3; ++v) _mm256_store_ps(sums[r] + 8 * v, all[r][v]);
      std::memcpy(out, sums[r], static_cast<std::size_t>(columns) * sizeof(float));
    }
  }
}

// One convolution's constants: the weights in tiles of kTileRows output channels, each tile
// input by input and tap by tap with its kTileRows weights side by side, and the bias.
class ChannelMajorConv1d : public torch::CustomClassHolder {
 public:
  // The convolution of these constants; none when they are not a float one's of one group
  // with more than one tap (one tap is a matrix product, which the library does faster) and
  // four tiles of outputs at least (with fewer, most of a tile's products would be on rows of
  // zeros: a decoder's last layer to one channel took four times the library's time).
  static c10::intrusive_ptr<ChannelMajorConv1d> from(const c10::IValue& weight, const c10::IValue& bias,
                                                     std::int64_t padding, std::int64_t dilation) {
    if (!weight.isTensor() || padding < 0 || dilation < 1) return {};
    const at::Tensor w = weight.toTensor();
    if (w.scalar_type() != at::kFloat || w.layout() != at::kStrided || w.dim() != 3 || w.requires_grad() ||
        w.size(0) < 4 * kTileRows || w.size(1) < 1 || w.size(2) < 2) {
      return {};
    }
    at::Tensor b;
    if (!floatLayerBias(bias, w.size(0), false, b)) return {};
    return c10::make_intrusive<ChannelMajorConv1d>(w, b, padding, dilation);
  }

  ChannelMajorConv1d(const at::Tensor& weight, const at::Tensor& bias, std::int64_t padding,
                     std::int64_t dilation)
      : weight_(weight), bias_(bias), padding_(padding), dilation_(dilation) {
    const std::int64_t outputs = weight.size(0);
    const std::int64_t rounded = (outputs + kTileRows - 1) / kTileRows * kTileRows;
    at::Tensor rows = at::zeros({rounded, weight.size(1), weight.size(2)}, weight.options());
    rows.narrow(0, 0, outputs).copy_(weight);
    // tiles × kTileRows × inputs × taps to tiles × inputs × taps × kTileRows
    packed_ = rows.view({rounded / kTileRows, kTileRows, weight.size(1), weight.size(2)})
                  .permute({0, 2, 3, 1})
                  .contiguous();
    biasOrZero_ = at::zeros({rounded}, weight.options());
    if (bias.defined()) biasOrZero_.narrow(0, 0, outputs).copy_(bias);
  }

  // `x`: batch × inputs × time. Returns batch × outputs × (time + 2 padding - dilation (taps - 1)).
  at::Tensor forward(const at::Tensor& x) const {
    const std::int64_t outputs = weight_.size(0);
    const std::int64_t inputs = weight_.size(1);
    const std::int64_t taps = weight_.size(2);
    const std::int64_t reach = dilation_ * (taps - 1);
    if (x.scalar_type() != at::kFloat || x.layout() != at::kStrided || x.dim() != 3 || x.size(1) != inputs ||
        x.requires_grad() || x.size(2) + 2 * padding_ <= reach) {
      return at::conv1d(x, weight_, bias_, 1, padding_, dilation_, 1);
    }
    const at::Tensor input = x.contiguous();
    const std::int64_t batch = input.size(0);
    const std::int64_t time = input.size(2);
    const std::int64_t length = time + 2 * padding_ - reach;
    // Every tile reads whole vectors: the last one's samples past the output read zeros.
    const std::int64_t stride = (length + kTileColumns - 1) / kTileColumns * kTileColumns + reach;
    at::Tensor y = at::empty({batch, outputs, length}, input.options());
    at::Tensor padded = at::empty({inputs, stride}, input.options());
    const PackedTaps constants{
        packed_.data_ptr<float>(), biasOrZero_.data_ptr<float>(), outputs, inputs, taps, dilation_};
    const std::int64_t rowTiles = (outputs + kTileRows - 1) / kTileRows;
    const std::int64_t rowPieces = (rowTiles + kPieceTiles - 1) / kPieceTiles;
    const std::int64_t pieceColumns = std::clamp<std::int64_t>(
        kPieceSignalBytes / (inputs * static_cast<std::int64_t>(sizeof(float))) / kTileColumns * kTileColumns,
        kTileColumns, kPieceColumns);
    const std::int64_t columnPieces = (length + pieceColumns - 1) / pieceColumns;
    const std::int64_t pieces = rowPieces * columnPieces;
    const std::int64_t threads =
        threadsForPieces(pieces, kPieceTiles * kTileRows * pieceColumns * inputs * taps);
    for (std::int64_t item = 0; item < batch; ++item) {
      const float* source = input.data_ptr<float>() + item * inputs * time;
      float* rows = padded.data_ptr<float>();
      at::parallel_for(0, inputs, 16, [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t c = first; c < end; ++c) {
          float* row = rows + c * stride;
          std::fill(row, row + padding_, 0.0f);
          std::memcpy(row + padding_, source + c * time, static_cast<std::size_t>(time) * sizeof(float));
          std::fill(row + padding_ + time, row + stride, 0.0f);
        }
      });
      const PaddedSignal signal{rows, stride, y.data_ptr<float>() + item * outputs * length, length};
      takePieces(pieces, threads, [&](std::int64_t piece, std::int64_t) {
        const std::int64_t firstTile = piece % rowPieces * kPieceTiles;
        const std::int64_t endTile = std::min(rowTiles, firstTile + kPieceTiles);
        const std::int64_t firstColumn = piece / rowPieces * pieceColumns;
        const std::int64_t endColumn = std::min(length, firstColumn + pieceColumns);
        for (std::int64_t t = firstTile; t < endTile; ++t)
          for (std::int64_t column = firstColumn; column < endColumn; column += kTileColumns)
            convolveTile(signal, constants, t * kTileRows, column);
      });
    }
    return y;
  }

 private:
  at::Tensor weight_;  // outputs × inputs × taps, for the fallback
  at::Tensor bias_;    // or undefined
  std::int64_t padding_;
  std::int64_t dilation_;
  at::Tensor packed_;      // tiles × inputs × taps × kTileRows
  at::Tensor biasOrZero_;  // outputs rounded up to kTileRows
};

at::Tensor channelMajorConv1d(const at::Tensor& x,
                              const c10::intrusive_ptr<ChannelMajorConv1d>& convolution) {
  return convolution->forward(x);
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.class_<ChannelMajorConv1d>("ChannelMajorConv1d");
  library.def(
      "channel_major_conv1d(Tensor x, __torch__.torch.classes.quedra.ChannelMajorConv1d convolution) -> "
      "Tensor",
      &channelMajorConv1d);
}

c10::intrusive_ptr<ChannelMajorConv1d> channelMajorConvolutionOf(const torch::jit::Node& node) {
  if (node.inputs().size() != 7) return {};
  const std::optional<c10::IValue> weight = constantOf(node.input(1));
  const std::optional<c10::IValue> bias = constantOf(node.input(2));
  const std::optional<std::vector<std::int64_t>> padding = constantInts(node.input(4));
  const std::optional<std::vector<std::int64_t>> dilation = constantInts(node.input(5));
  if (!weight || !bias || !padding || padding->size() != 1 || !dilation || dilation->size() != 1 ||
      !isConstantInts(node.input(3), 1, 1) || !isConstant(node.input(6), 1)) {
    return {};
  }
  return ChannelMajorConv1d::from(*weight, *bias, padding->front(), dilation->front());
}

}  // namespace

int useChannelMajorConv1d(torch::jit::Graph& graph, Lanes lanes) {
  if (lanes != Lanes::eight) return 0;
  static const c10::Symbol conv1d = c10::Symbol::fromQualString("aten::conv1d");
  return replaceEach(graph, [&](torch::jit::Node& node) {
    if (node.kind() != conv1d) return false;
    c10::intrusive_ptr<ChannelMajorConv1d> convolution = channelMajorConvolutionOf(node);
    if (!convolution) return false;
    replaceWithCall(graph, node, "quedra::channel_major_conv1d",
                    {node.input(0), constantBefore(graph, node, c10::IValue(std::move(convolution)))});
    return true;
  });
}

}  // namespace platform::detail
