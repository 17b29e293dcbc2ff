#include "platform/ml/detail/PackedPanelKernels.hpp"

#include <immintrin.h>

#include <array>
#include <utility>

namespace platform::detail {
namespace {

// The sums are named variables throughout: the compiler kept an array of them in memory, at a
// third of the speed.

// Row `Row` of an 8-lane pass, where the pass has that row: one input's multiply-add into its
// two sums...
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

// ...and its 16 results: the sums plus the addend (when there is one), stored.
template <int Rows, int Row>
__attribute__((target("avx2,fma"), always_inline)) inline void storeRow(const PanelPass& pass, __m256 lowSums,
                                                                        __m256 highSums) {
  if constexpr (Row < Rows) {
    if (pass.addend != nullptr) {
      const float* addend = pass.addend + Row * pass.addendStride;
      lowSums = _mm256_add_ps(lowSums, _mm256_loadu_ps(addend));
      highSums = _mm256_add_ps(highSums, _mm256_loadu_ps(addend + 8));
    }
    _mm256_storeu_ps(pass.y + Row * pass.stride, lowSums);
    _mm256_storeu_ps(pass.y + Row * pass.stride + 8, highSums);
  }
}

// `Rows` rows of one block by one panel: twelve sums, the panel's two loaded vectors and a
// factor fill 15 of the 16 registers.
template <int Rows, int Step = kRowBlock>
__attribute__((target("avx2,fma"))) void eightLanePass(const PanelPass& pass) {
  const __m256 zero = _mm256_setzero_ps();
  __m256 low0 = zero, high0 = zero, low1 = zero, high1 = zero, low2 = zero, high2 = zero;
  __m256 low3 = zero, high3 = zero, low4 = zero, high4 = zero, low5 = zero, high5 = zero;
  const float* panel = pass.panel;
#pragma GCC unroll 4
  for (std::int64_t k = 0; k < pass.depth; ++k) {
    const __m256 low = _mm256_load_ps(panel + kPanel * k);
    const __m256 high = _mm256_load_ps(panel + kPanel * k + 8);
    const float* factors = pass.rows + Step * k;
    addProducts<Rows, 0>(factors, low, high, low0, high0);
    addProducts<Rows, 1>(factors, low, high, low1, high1);
    addProducts<Rows, 2>(factors, low, high, low2, high2);
    addProducts<Rows, 3>(factors, low, high, low3, high3);
    addProducts<Rows, 4>(factors, low, high, low4, high4);
    addProducts<Rows, 5>(factors, low, high, low5, high5);
  }
  storeRow<Rows, 0>(pass, low0, high0);
  storeRow<Rows, 1>(pass, low1, high1);
  storeRow<Rows, 2>(pass, low2, high2);
  storeRow<Rows, 3>(pass, low3, high3);
  storeRow<Rows, 4>(pass, low4, high4);
  storeRow<Rows, 5>(pass, low5, high5);
}

// Row `Row` of a 16-lane pass (from the first block of packed rows or the second), where the
// pass has that row: one input's multiply-add into its sum of each panel...
template <int Rows, int Panels, int Row>
__attribute__((target("avx512f"), always_inline)) inline void addWideProducts(
    const float* first, const float* second, __m512 left, __m512 right, __m512& leftSums, __m512& rightSums) {
  if constexpr (Row < Rows) {
    const __m512 factor = _mm512_set1_ps(Row < kRowBlock ? first[Row] : second[Row - kRowBlock]);
    leftSums = _mm512_fmadd_ps(factor, left, leftSums);
    if constexpr (Panels == 2) rightSums = _mm512_fmadd_ps(factor, right, rightSums);
  }
}

// ...and its 16 results of each panel: the sums plus the addend (when there is one), stored.
template <int Rows, int Panels, int Row>
__attribute__((target("avx512f"), always_inline)) inline void storeWideRow(const PanelPass& pass,
                                                                           __m512 leftSums,
                                                                           __m512 rightSums) {
  if constexpr (Row < Rows) {
    if (pass.addend != nullptr) {
      const float* addend = pass.addend + Row * pass.addendStride;
      leftSums = _mm512_add_ps(leftSums, _mm512_loadu_ps(addend));
      if constexpr (Panels == 2) rightSums = _mm512_add_ps(rightSums, _mm512_loadu_ps(addend + kPanel));
    }
    _mm512_storeu_ps(pass.y + Row * pass.stride, leftSums);
    if constexpr (Panels == 2) _mm512_storeu_ps(pass.y + Row * pass.stride + kPanel, rightSums);
  }
}

// `Rows` rows of two blocks by `Panels` panels: twenty-four sums and the two panels' loaded
// vectors in 26 of the 32 registers, the factors broadcast from memory.
template <int Rows, int Panels, int Step = kRowBlock>
__attribute__((target("avx512f"))) void sixteenLanePass(const PanelPass& pass) {
  const __m512 zero = _mm512_setzero_ps();
  __m512 l0 = zero, r0 = zero, l1 = zero, r1 = zero, l2 = zero, r2 = zero, l3 = zero, r3 = zero;
  __m512 l4 = zero, r4 = zero, l5 = zero, r5 = zero, l6 = zero, r6 = zero, l7 = zero, r7 = zero;
  __m512 l8 = zero, r8 = zero, l9 = zero, r9 = zero, l10 = zero, r10 = zero, l11 = zero, r11 = zero;
  const float* leftPanel = pass.panel;
  const float* rightPanel = pass.panel + (Panels == 2 ? pass.panelStride : 0);
  const float* firstRows = pass.rows;
  const float* secondRows = Rows > kRowBlock ? pass.rows + pass.rowBlockStride : pass.rows;
#pragma GCC unroll 2
  for (std::int64_t k = 0; k < pass.depth; ++k) {
    const __m512 left = _mm512_load_ps(leftPanel + kPanel * k);
    const __m512 right = Panels == 2 ? _mm512_load_ps(rightPanel + kPanel * k) : left;
    const float* first = firstRows + Step * k;
    const float* second = secondRows + Step * k;
    addWideProducts<Rows, Panels, 0>(first, second, left, right, l0, r0);
    addWideProducts<Rows, Panels, 1>(first, second, left, right, l1, r1);
    addWideProducts<Rows, Panels, 2>(first, second, left, right, l2, r2);
    addWideProducts<Rows, Panels, 3>(first, second, left, right, l3, r3);
    addWideProducts<Rows, Panels, 4>(first, second, left, right, l4, r4);
    addWideProducts<Rows, Panels, 5>(first, second, left, right, l5, r5);
    addWideProducts<Rows, Panels, 6>(first, second, left, right, l6, r6);
    addWideProducts<Rows, Panels, 7>(first, second, left, right, l7, r7);
    addWideProducts<Rows, Panels, 8>(first, second, left, right, l8, r8);
    addWideProducts<Rows, Panels, 9>(first, second, left, right, l9, r9);
    addWideProducts<Rows, Panels, 10>(first, second, left, right, l10, r10);
    addWideProducts<Rows, Panels, 11>(first, second, left, right, l11, r11);
  }
  storeWideRow<Rows, Panels, 0>(pass, l0, r0);
  storeWideRow<Rows, Panels, 1>(pass, l1, r1);
  storeWideRow<Rows, Panels, 2>(pass, l2, r2);
  storeWideRow<Rows, Panels, 3>(pass, l3, r3);
  storeWideRow<Rows, Panels, 4>(pass, l4, r4);
  storeWideRow<Rows, Panels, 5>(pass, l5, r5);
  storeWideRow<Rows, Panels, 6>(pass, l6, r6);
  storeWideRow<Rows, Panels, 7>(pass, l7, r7);
  storeWideRow<Rows, Panels, 8>(pass, l8, r8);
  storeWideRow<Rows, Panels, 9>(pass, l9, r9);
  storeWideRow<Rows, Panels, 10>(pass, l10, r10);
  storeWideRow<Rows, Panels, 11>(pass, l11, r11);
}

using Pass = void (*)(const PanelPass&);

constexpr std::int64_t kWideRows = 2 * kRowBlock;

constexpr std::array<Pass, kRowBlock + 1> kEightLanePasses = {
    nullptr,          eightLanePass<1>, eightLanePass<2>, eightLanePass<3>,
    eightLanePass<4>, eightLanePass<5>, eightLanePass<6>};

template <int Panels, std::size_t... Rows>
constexpr std::array<Pass, kWideRows + 1> sixteenLanePasses(std::index_sequence<Rows...>) {
  return {nullptr, sixteenLanePass<static_cast<int>(Rows) + 1, Panels>...};
}

constexpr std::array<std::array<Pass, kWideRows + 1>, 2> kSixteenLanePasses = {
    sixteenLanePasses<1>(std::make_index_sequence<kWideRows>()),
    sixteenLanePasses<2>(std::make_index_sequence<kWideRows>())};

}  // namespace

std::int64_t rowsPerPass(Lanes lanes) { return lanes == Lanes::sixteen ? kWideRows : kRowBlock; }

std::int64_t panelsPerPass(Lanes lanes) { return lanes == Lanes::sixteen ? 2 : 1; }

void runPanelPass(const PanelPass& pass, Lanes lanes) {
  if (pass.rowStep == 1) {
    // A lone row where it lies: the same products, its factors one after another.
    if (lanes == Lanes::eight) {
      eightLanePass<1, 1>(pass);
    } else if (pass.panels == 2) {
      sixteenLanePass<1, 2, 1>(pass);
    } else {
      sixteenLanePass<1, 1, 1>(pass);
    }
    return;
  }
  if (lanes == Lanes::sixteen) {
    kSixteenLanePasses[pass.panels - 1][pass.rowCount](pass);
  } else {
    kEightLanePasses[pass.rowCount](pass);
  }
}

}  // namespace platform::detail
