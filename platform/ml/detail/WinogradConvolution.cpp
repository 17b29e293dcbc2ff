#include "platform/ml/detail/WinogradConvolution.hpp"

#include <ATen/ATen.h>
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/ml/KernelPath.hpp"
#include "platform/ml/detail/PiecesOnThreads.hpp"

namespace platform::detail {
namespace {

// The places of a transformed 4×4 block.
constexpr std::int64_t kPlaces = 16;
// Outputs per panel of weights: one 16-lane vector of sums.
constexpr std::int64_t kPanel = 16;
// Blocks (rows of a product) one pass of the products takes at most: 24 sums of two panels,
// the two panels' weights and a broadcast factor in 27 of the 32 registers.
constexpr int kPassRows = 12;
// The transformed inputs and the sums of one piece of work: kept within the second-level
// cache between the input transform, the products and the output transform.
constexpr std::int64_t kPieceBytes = 512 * 1024;

struct Shape {
  std::int64_t batch, rows, columns, inputs, outputs;
  std::int64_t tileRows() const { return (rows + 1) / 2; }
  std::int64_t tileColumns() const { return (columns + 1) / 2; }
};

// Blocks per piece: a run of blocks along one row of blocks.
std::int64_t blocksPerPiece(const Shape& s) {
  const std::int64_t perBlock = kPlaces * (2 * s.inputs + 4 * s.outputs);
  return std::clamp<std::int64_t>(kPieceBytes / perBlock, 4, 240);
}

// The masked forms, all lanes set: the unmasked ones start from an undefined vector, which
// the compiler takes for an uninitialized one.
constexpr __mmask16 kAllLanes = 0xFFFF;

// 16 bfloat16 values as floats.
__attribute__((target("avx512f"), always_inline)) inline __m512 widened(const std::uint16_t* from) {
  const __m512i values =
      _mm512_maskz_cvtepu16_epi32(kAllLanes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
  return _mm512_castsi512_ps(_mm512_maskz_slli_epi32(kAllLanes, values, 16));
}

// 16 floats rounded to the nearest bfloat16 (ties to even), as the tensor library rounds.
__attribute__((target("avx512f,avx512bf16"), always_inline)) inline void storeNarrowed(std::uint16_t* to,
                                                                                       __m512 value) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), (__m256i)_mm512_cvtneps_pbh(value));
}

// Columns ahead of the one transformed whose activations are fetched meanwhile.
constexpr std::int64_t kAhead = 8;

// Sixteen zeros: the padding around the image, read where its inputs would be.
alignas(64) constexpr std::uint16_t kZeros[kPanel] = {};

// Bᵀ of a column of four inputs (d0 - d2, d1 + d2, d2 - d1, d1 - d3), 16 channels. The
// arithmetic is on named vectors throughout: the compiler kept arrays of them in memory.
struct Column {
  __m512 t0, t1, t2, t3;
};

// The column at `offset` (its column's and channels' place in a row) of the four rows at
// `rows` (null for a row of padding), or padding where `inside` is false.
__attribute__((target("avx512f"), always_inline)) inline Column transformColumn(
    const std::uint16_t* const* rows, std::int64_t offset, bool inside) {
  const __m512 d0 = widened(inside && rows[0] != nullptr ? rows[0] + offset : kZeros);
  const __m512 d1 = widened(inside && rows[1] != nullptr ? rows[1] + offset : kZeros);
  const __m512 d2 = widened(inside && rows[2] != nullptr ? rows[2] + offset : kZeros);
  const __m512 d3 = widened(inside && rows[3] != nullptr ? rows[3] + offset : kZeros);
  return {_mm512_sub_ps(d0, d2), _mm512_add_ps(d1, d2), _mm512_sub_ps(d2, d1), _mm512_sub_ps(d1, d3)};
}

// One row (a, b, c, d) of Bᵀ d times B, (a - c, b + c, c - b, b - d), at `to` and the three
// places after it, `place` apart.
__attribute__((target("avx512f,avx512bf16"), always_inline)) inline void storeTransformedRow(
    std::uint16_t* to, std::int64_t place, __m512 a, __m512 b, __m512 c, __m512 d) {
  storeNarrowed(to, _mm512_sub_ps(a, c));
  storeNarrowed(to + place, _mm512_add_ps(b, c));
  storeNarrowed(to + 2 * place, _mm512_sub_ps(c, b));
  storeNarrowed(to + 3 * place, _mm512_sub_ps(b, d));
}

// The transformed blocks Bᵀ d B of `count` blocks from block column `firstColumn` of block row
// `tileRow` of image `image`, into `blocks` (place, block, input). Neighbouring blocks share
// two columns of inputs: each column is read and transformed once, for both.
__attribute__((target("avx512f,avx512bf16"))) void transformInputs(const std::uint16_t* x, const Shape& s,
                                                                   std::int64_t image, std::int64_t tileRow,
                                                                   std::int64_t firstColumn,
                                                                   std::int64_t count,
                                                                   std::uint16_t* blocks) {
  const std::uint16_t* rows[4];
  for (int r = 0; r < 4; ++r) {
    const std::int64_t row = 2 * tileRow - 1 + r;
    rows[r] = row >= 0 && row < s.rows ? x + (image * s.rows + row) * s.columns * s.inputs : nullptr;
  }
  const std::int64_t place = count * s.inputs;
  for (std::int64_t c = 0; c < s.inputs; c += kPanel) {
    // The block's four columns; the first two are the block before's last two.
    const std::int64_t column0 = 2 * firstColumn - 1;
    Column first = transformColumn(rows, column0 * s.inputs + c, column0 >= 0);
    Column second = transformColumn(rows, (column0 + 1) * s.inputs + c, column0 + 1 < s.columns);
    for (std::int64_t b = 0; b < count; ++b) {
      const std::int64_t column = column0 + 2 * b + 2;
      // The activations come from memory, not the cache (a batch's outgrow it): each row's line
      // some blocks ahead is asked for now.
      if (c % 32 == 0 && column + kAhead < s.columns) {
        for (int r = 0; r < 4; ++r)
          if (rows[r] != nullptr)
            _mm_prefetch(reinterpret_cast<const char*>(rows[r] + (column + kAhead) * s.inputs + c),
                         _MM_HINT_T0);
      }
      const Column third = transformColumn(rows, column * s.inputs + c, column < s.columns);
      const Column fourth = transformColumn(rows, (column + 1) * s.inputs + c, column + 1 < s.columns);
      std::uint16_t* to = blocks + b * s.inputs + c;
      storeTransformedRow(to, place, first.t0, second.t0, third.t0, fourth.t0);
      storeTransformedRow(to + 4 * place, place, first.t1, second.t1, third.t1, fourth.t1);
      storeTransformedRow(to + 8 * place, place, first.t2, second.t2, third.t2, fourth.t2);
      storeTransformedRow(to + 12 * place, place, first.t3, second.t3, third.t3, fourth.t3);
      first = third;
      second = fourth;
    }
  }
}

// Row `Row` of a pass, where the pass has it: its pair of inputs times each panel's weights
// into its sums...
template <int Rows, int Panels, int Row>
__attribute__((target("avx512f,avx512bf16"), always_inline)) inline void addPairProducts(
    const std::uint16_t* rows, std::int64_t rowStride, std::int64_t pair, __m512i left, __m512i right,
    __m512& leftSums, __m512& rightSums) {
  if constexpr (Row < Rows) {
    std::int32_t factors;
    std::memcpy(&factors, rows + Row * rowStride + 2 * pair, sizeof factors);
    const __m512i both = _mm512_set1_epi32(factors);
    leftSums = _mm512_dpbf16_ps(leftSums, (__m512bh)both, (__m512bh)left);
    if constexpr (Panels == 2) rightSums = _mm512_dpbf16_ps(rightSums, (__m512bh)both, (__m512bh)right);
  }
}

// ...and its sums, stored.
template <int Rows, int Panels, int Row>
__attribute__((target("avx512f"), always_inline)) inline void storeSums(float* y, std::int64_t stride,
                                                                        __m512 leftSums, __m512 rightSums) {
  if constexpr (Row < Rows) {
    _mm512_storeu_ps(y + Row * stride, leftSums);
    if constexpr (Panels == 2) _mm512_storeu_ps(y + Row * stride + kPanel, rightSums);
  }
}

struct ProductPass {
  const std::uint16_t* rows;   // the pass's first block's transformed inputs
  std::int64_t inputs;         // inputs per block (the rows' stride)
  const std::uint16_t* panel;  // the first panel's weights; the second follows after inputs · 16
  float* y;                    // the first block's sums of the first panel
  std::int64_t outputs;        // sums per block (y's stride)
};

// `Rows` blocks by `Panels` panels of 16 outputs, over every pair of inputs.
template <int Rows, int Panels>
__attribute__((target("avx512f,avx512bf16"))) void productPass(const ProductPass& pass) {
  const __m512 zero = _mm512_setzero_ps();
  __m512 l0 = zero, r0 = zero, l1 = zero, r1 = zero, l2 = zero, r2 = zero, l3 = zero, r3 = zero;
  __m512 l4 = zero, r4 = zero, l5 = zero, r5 = zero, l6 = zero, r6 = zero, l7 = zero, r7 = zero;
  __m512 l8 = zero, r8 = zero, l9 = zero, r9 = zero, l10 = zero, r10 = zero, l11 = zero, r11 = zero;
  const std::uint16_t* leftPanel = pass.panel;
  const std::uint16_t* rightPanel = pass.panel + pass.inputs * kPanel;
  const std::int64_t pairs = pass.inputs / 2;
  const std::uint16_t* rows = pass.rows;
  const std::int64_t stride = pass.inputs;
#pragma GCC unroll 2
  for (std::int64_t pair = 0; pair < pairs; ++pair) {
    const __m512i left = _mm512_loadu_si512(leftPanel + 2 * kPanel * pair);
    const __m512i right = Panels == 2 ? _mm512_loadu_si512(rightPanel + 2 * kPanel * pair) : left;
    addPairProducts<Rows, Panels, 0>(rows, stride, pair, left, right, l0, r0);
    addPairProducts<Rows, Panels, 1>(rows, stride, pair, left, right, l1, r1);
    addPairProducts<Rows, Panels, 2>(rows, stride, pair, left, right, l2, r2);
    addPairProducts<Rows, Panels, 3>(rows, stride, pair, left, right, l3, r3);
    addPairProducts<Rows, Panels, 4>(rows, stride, pair, left, right, l4, r4);
    addPairProducts<Rows, Panels, 5>(rows, stride, pair, left, right, l5, r5);
    addPairProducts<Rows, Panels, 6>(rows, stride, pair, left, right, l6, r6);
    addPairProducts<Rows, Panels, 7>(rows, stride, pair, left, right, l7, r7);
    addPairProducts<Rows, Panels, 8>(rows, stride, pair, left, right, l8, r8);
    addPairProducts<Rows, Panels, 9>(rows, stride, pair, left, right, l9, r9);
    addPairProducts<Rows, Panels, 10>(rows, stride, pair, left, right, l10, r10);
    addPairProducts<Rows, Panels, 11>(rows, stride, pair, left, right, l11, r11);
  }
  storeSums<Rows, Panels, 0>(pass.y, pass.outputs, l0, r0);
  storeSums<Rows, Panels, 1>(pass.y, pass.outputs, l1, r1);
  storeSums<Rows, Panels, 2>(pass.y, pass.outputs, l2, r2);
  storeSums<Rows, Panels, 3>(pass.y, pass.outputs, l3, r3);
  storeSums<Rows, Panels, 4>(pass.y, pass.outputs, l4, r4);
  storeSums<Rows, Panels, 5>(pass.y, pass.outputs, l5, r5);
  storeSums<Rows, Panels, 6>(pass.y, pass.outputs, l6, r6);
  storeSums<Rows, Panels, 7>(pass.y, pass.outputs, l7, r7);
  storeSums<Rows, Panels, 8>(pass.y, pass.outputs, l8, r8);
  storeSums<Rows, Panels, 9>(pass.y, pass.outputs, l9, r9);
  storeSums<Rows, Panels, 10>(pass.y, pass.outputs, l10, r10);
  storeSums<Rows, Panels, 11>(pass.y, pass.outputs, l11, r11);
}

using Pass = void (*)(const ProductPass&);

template <int Panels, std::size_t... Rows>
constexpr std::array<Pass, kPassRows + 1> productPasses(std::index_sequence<Rows...>) {
  return {nullptr, productPass<static_cast<int>(Rows) + 1, Panels>...};
}

constexpr std::array<std::array<Pass, kPassRows + 1>, 2> kProductPasses = {
    productPasses<1>(std::make_index_sequence<kPassRows>()),
    productPasses<2>(std::make_index_sequence<kPassRows>())};

// The sums (place, block, output) of `count` blocks: each place's transformed inputs times its
// transformed weights.
void multiplyBlocks(const std::uint16_t* blocks, const std::uint16_t* weights, const Shape& s,
                    std::int64_t count, float* sums) {
  const std::int64_t panels = s.outputs / kPanel;
  for (std::int64_t place = 0; place < kPlaces; ++place) {
    const std::uint16_t* placeBlocks = blocks + place * count * s.inputs;
    const std::uint16_t* placeWeights = weights + place * s.outputs * s.inputs;
    float* placeSums = sums + place * count * s.outputs;
    for (std::int64_t panel = 0; panel < panels; panel += 2) {
      const int pair = panel + 1 < panels ? 2 : 1;
      for (std::int64_t first = 0; first < count; first += kPassRows) {
        const int rows = static_cast<int>(std::min<std::int64_t>(kPassRows, count - first));
        const ProductPass pass{placeBlocks + first * s.inputs, s.inputs,
                               placeWeights + panel * kPanel * s.inputs,
                               placeSums + first * s.outputs + panel * kPanel, s.outputs};
        kProductPasses[pair - 1][rows](pass);
      }
    }
  }
}

// Aᵀ of a column of four sums, (m0 + m1 + m2, m1 - m2 - m3), from `from` and the places
// after it, `stride` apart.
struct Half {
  __m512 top, bottom;
};
__attribute__((target("avx512f"), always_inline)) inline Half transformSums(const float* from,
                                                                            std::int64_t stride) {
  const __m512 m0 = _mm512_loadu_ps(from), m1 = _mm512_loadu_ps(from + stride);
  const __m512 m2 = _mm512_loadu_ps(from + 2 * stride), m3 = _mm512_loadu_ps(from + 3 * stride);
  return {_mm512_add_ps(_mm512_add_ps(m0, m1), m2), _mm512_sub_ps(_mm512_sub_ps(m1, m2), m3)};
}

// One output: plus the residual already at `to` where `addResidual`, the relu where `relu`,
// rounded to bfloat16 there.
__attribute__((target("avx512f,avx512bf16"), always_inline)) inline void storeOutput(std::uint16_t* to,
                                                                                     __m512 value,
                                                                                     bool addResidual,
                                                                                     bool relu) {
  if (addResidual) value = _mm512_add_ps(value, widened(to));
  if (relu) value = _mm512_maskz_max_ps(kAllLanes, value, _mm512_setzero_ps());
  storeNarrowed(to, value);
}

// Aᵀ m A of each block's sums, plus the bias, the residual where `addResidual`, the relu where
// `relu`, into the block's 2×2 outputs that lie within the result.
__attribute__((target("avx512f,avx512bf16"))) void transformOutputs(
    const float* sums, const float* bias, const Shape& s, std::int64_t image, std::int64_t tileRow,
    std::int64_t firstColumn, std::int64_t count, bool addResidual, bool relu, std::uint16_t* y) {
  const std::int64_t place = count * s.outputs;
  const std::int64_t row0 = 2 * tileRow;
  const bool secondRow = row0 + 1 < s.rows;
  std::uint16_t* top = y + (image * s.rows + row0) * s.columns * s.outputs;
  std::uint16_t* bottom = top + s.columns * s.outputs;
  for (std::int64_t b = 0; b < count; ++b) {
    const std::int64_t column0 = 2 * (firstColumn + b);
    const bool secondColumn = column0 + 1 < s.columns;
    for (std::int64_t o = 0; o < s.outputs; o += kPanel) {
      // Aᵀ m down each of the four columns of sums, then each of the two rows times A.
      const float* from = sums + b * s.outputs + o;
      const Half c0 = transformSums(from, 4 * place), c1 = transformSums(from + place, 4 * place);
      const Half c2 = transformSums(from + 2 * place, 4 * place),
                 c3 = transformSums(from + 3 * place, 4 * place);
      const __m512 offset = _mm512_loadu_ps(bias + o);
      const std::int64_t at = column0 * s.outputs + o;
      storeOutput(top + at, _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(c0.top, c1.top), c2.top), offset),
                  addResidual, relu);
      if (secondColumn)
        storeOutput(top + at + s.outputs,
                    _mm512_add_ps(_mm512_sub_ps(_mm512_sub_ps(c1.top, c2.top), c3.top), offset), addResidual,
                    relu);
      if (!secondRow) continue;
      storeOutput(bottom + at,
                  _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(c0.bottom, c1.bottom), c2.bottom), offset),
                  addResidual, relu);
      if (secondColumn)
        storeOutput(bottom + at + s.outputs,
                    _mm512_add_ps(_mm512_sub_ps(_mm512_sub_ps(c1.bottom, c2.bottom), c3.bottom), offset),
                    addResidual, relu);
    }
  }
}

bool hasBfloat16Vectors() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bf16");
  return has;
}

}  // namespace

bool WinogradConvolution::takes(const std::vector<std::int64_t>& sizes,
                                const std::vector<std::int64_t>& stride,
                                const std::vector<std::int64_t>& padding,
                                const std::vector<std::int64_t>& dilation) {
  const std::vector<std::int64_t> ones = {1, 1};
  return hasBfloat16Vectors() && kernelPaths().matrices != KernelPath::amx && sizes.size() == 4 &&
         sizes[2] == 3 && sizes[3] == 3 && sizes[0] % kPanel == 0 && sizes[1] % kPanel == 0 &&
         stride == ones && padding == ones && dilation == ones;
}

WinogradConvolution::WinogradConvolution(const at::Tensor& weight, const at::Tensor& bias)
    : inputs_(weight.size(1)), outputs_(weight.size(0)) {
  // G g Gᵀ of each 3×3 filter, in double so that its only rounding is to bfloat16.
  const at::Tensor g =
      at::tensor({1.0, 0.0, 0.0, 0.5, 0.5, 0.5, 0.5, -0.5, 0.5, 0.0, 0.0, 1.0}, at::kDouble).reshape({4, 3});
  const at::Tensor filters =
      at::matmul(at::matmul(g, weight.to(at::kDouble)), g.t());  // outputs, inputs, 4, 4
  // (outputs, inputs, place) to (place, panel, pair of inputs, output of the panel, input of the pair).
  weights_ = filters.reshape({outputs_ / kPanel, kPanel, inputs_ / 2, 2, kPlaces})
                 .permute({4, 0, 2, 1, 3})
                 .contiguous()
                 .to(at::kFloat)
                 .to(at::kBFloat16);
  bias_ = bias.defined() ? bias.to(at::kFloat).contiguous() : at::zeros({outputs_}, at::kFloat);
}

void WinogradConvolution::run(const at::Tensor& x, const at::Tensor& result, bool addResidual,
                              bool relu) const {
  const Shape s{x.size(0), x.size(2), x.size(3), inputs_, outputs_};
  const std::int64_t perPiece = blocksPerPiece(s);
  const std::int64_t piecesPerRow = (s.tileColumns() + perPiece - 1) / perPiece;
  const std::int64_t pieces = s.batch * s.tileRows() * piecesPerRow;
  const std::int64_t threads = threadsForPieces(pieces, kPlaces * perPiece * s.inputs * s.outputs);
  // Each thread's transformed inputs and sums, made here: the operator threads allocate nothing.
  const std::int64_t blockValues = perPiece * kPlaces * s.inputs;
  const std::int64_t sumValues = perPiece * kPlaces * s.outputs;
  const at::Tensor blocks = at::empty({threads, blockValues}, at::kBFloat16);
  const at::Tensor sums = at::empty({threads, sumValues}, at::kFloat);
  const auto* in = reinterpret_cast<const std::uint16_t*>(x.data_ptr());
  auto* out = reinterpret_cast<std::uint16_t*>(result.data_ptr());
  const auto* weights = reinterpret_cast<const std::uint16_t*>(weights_.data_ptr());
  auto* blockBase = reinterpret_cast<std::uint16_t*>(blocks.data_ptr());
  float* sumBase = sums.data_ptr<float>();
  const float* bias = bias_.data_ptr<float>();
  takePieces(pieces, threads, [&](std::int64_t piece, std::int64_t thread) {
    const std::int64_t image = piece / (s.tileRows() * piecesPerRow);
    const std::int64_t tileRow = piece / piecesPerRow % s.tileRows();
    const std::int64_t firstColumn = piece % piecesPerRow * perPiece;
    const std::int64_t count = std::min(perPiece, s.tileColumns() - firstColumn);
    std::uint16_t* ownBlocks = blockBase + thread * blockValues;
    float* ownSums = sumBase + thread * sumValues;
    transformInputs(in, s, image, tileRow, firstColumn, count, ownBlocks);
    multiplyBlocks(ownBlocks, weights, s, count, ownSums);
    transformOutputs(ownSums, bias, s, image, tileRow, firstColumn, count, addResidual, relu, out);
  });
}

}  // namespace platform::detail
