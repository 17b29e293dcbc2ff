#include "platform/ml/detail/PooledMagnitudeConvolution.hpp"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/ml/detail/LaneVectors.hpp"
#include "platform/ml/detail/PiecesOnThreads.hpp"
#include "platform/ml/detail/WideVectors.hpp"

namespace platform::detail {
namespace {

// The filter outputs a pooled value takes the largest magnitude of.
constexpr int kPooled = 3;

// Filters a pass computes, their weights broadcast: with three vectors of positions, 24 sums
// of the 32 512-bit registers. The 256-bit form takes half of them a time (12 of its 16).
constexpr int kBlockFilters = 8;
constexpr int kEightFilters = 4;

// A pass's filter outputs: three vectors of positions, 16 pooled values in 512-bit ones.
constexpr std::int64_t kPassPositions = kPooled * 16;

// Pooled values per piece of work spread over the threads: for a 10 s window's 5325, 84
// pieces.
constexpr std::int64_t kPooledPerPiece = 64;

// One pass of a block of filters over a pass's positions.
struct Pass {
  const float* samples;         // the pass's phases
  const std::int64_t* offsets;  // of each tap's run of positions among them
  const std::int64_t* mirrors;  // of each mirrored tap's
  std::int64_t taps;            // folded, the pairs of taps
  bool middle;                  // folded, a middle tap after the pairs
  const float* weights;         // taps × kBlockFilters, from the first filter's
  const float* bias;            // from the first filter's
  std::int64_t filters;         // of the block
  std::int64_t positions;       // filter outputs of the pass that exist (the rest pool as zero)
  std::int64_t pooled;          // pooled values to write
  float* out[kBlockFilters];    // each filter's first pooled value
};

// |v| as bits: non-negative floats order as their bits do, a NaN's above infinity's, so the
// largest of them is the pooling's largest magnitude, a NaN where there is one.
std::uint32_t magnitudeBits(float v) { return std::bit_cast<std::uint32_t>(v) & 0x7FFFFFFFu; }

void poolBits(const std::uint32_t* bits, std::int64_t pooled, float* out) {
  for (std::int64_t j = 0; j < pooled; ++j)
    out[j] = std::bit_cast<float>(std::max({bits[3 * j], bits[3 * j + 1], bits[3 * j + 2]}));
}

template <TapFold fold>
float samplePlain(const Pass& pass, std::int64_t k, std::int64_t m) {
  const float a = pass.samples[pass.offsets[k] + m];
  if constexpr (fold == TapFold::none) {
    return a;
  } else {
    const float b = pass.samples[pass.mirrors[k] + m];
    return fold == TapFold::sum ? a + b : a - b;
  }
}

template <TapFold fold>
void passPlain(const Pass& pass) {
  std::uint32_t bits[kPassPositions];
  for (std::int64_t f = 0; f < pass.filters; ++f) {
    for (std::int64_t m = 0; m < kPooled * pass.pooled; ++m) {
      float sum = pass.bias[f];
      for (std::int64_t k = 0; k < pass.taps; ++k)
        sum = std::fma(samplePlain<fold>(pass, k, m), pass.weights[k * kBlockFilters + f], sum);
      if (pass.middle) {
        sum = std::fma(samplePlain<TapFold::none>(pass, pass.taps, m),
                       pass.weights[pass.taps * kBlockFilters + f], sum);
      }
      bits[m] = m < pass.positions ? magnitudeBits(sum) : 0;
    }
    poolBits(bits, pass.pooled, pass.out[f]);
  }
}

// The loops over filters and positions are unrolled in full, so that the sums stay in
// registers (the taps inlined in each pass). A fold's additions run beside the products, for
// each block of filters again: folded once for all blocks and stored, the samples cost more
// in stores and loads (186 against 166 ms for 32 windows of 10 s on one thread).
template <typename Vectors, int F, TapFold fold>
[[gnu::always_inline]] inline void tapsInVectors(const Pass& pass, int first, std::int64_t from,
                                                 std::int64_t to,
                                                 typename Vectors::Floats (&sums)[kPooled][F]) {
  constexpr int kLanes = Vectors::kLanes;
  for (std::int64_t k = from; k < to; ++k) {
    const float* row = pass.samples + pass.offsets[k];
    const float* w = pass.weights + k * kBlockFilters + first;
    typename Vectors::Floats x[kPooled];
#pragma GCC unroll 8
    for (int p = 0; p < kPooled; ++p) {
      x[p] = Vectors::load(row + kLanes * p);
      if constexpr (fold != TapFold::none) {
        const typename Vectors::Floats y = Vectors::load(pass.samples + pass.mirrors[k] + kLanes * p);
        x[p] = fold == TapFold::sum ? Vectors::add(x[p], y) : Vectors::sub(x[p], y);
      }
    }
#pragma GCC unroll 8
    for (int f = 0; f < F; ++f) {
      const typename Vectors::Floats weight = Vectors::broadcast(w[f]);
#pragma GCC unroll 8
      for (int p = 0; p < kPooled; ++p) sums[p][f] = Vectors::fmadd(x[p], weight, sums[p][f]);
    }
  }
}

template <int F, TapFold fold>
__attribute__((target("avx2,fma"))) void passEight(const Pass& pass, int first) {
  EightLanes::Floats sums[kPooled][F];
#pragma GCC unroll 8
  for (int f = 0; f < F; ++f) {
    const EightLanes::Floats bias = EightLanes::broadcast(pass.bias[first + f]);
#pragma GCC unroll 8
    for (int p = 0; p < kPooled; ++p) sums[p][f] = bias;
  }
  tapsInVectors<EightLanes, F, fold>(pass, first, 0, pass.taps, sums);
  if (pass.middle) tapsInVectors<EightLanes, F, TapFold::none>(pass, first, pass.taps, pass.taps + 1, sums);
  const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF);
  alignas(32) std::uint32_t bits[kPooled * 8];
  for (int f = 0; f < F; ++f) {
#pragma GCC unroll 8
    for (int p = 0; p < kPooled; ++p) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(bits + 8 * p),
                         _mm256_and_si256(_mm256_castps_si256(sums[p][f].v), magnitude));
    }
    std::fill(bits + std::min<std::int64_t>(pass.positions, kPooled * 8), bits + kPooled * 8, 0u);
    poolBits(bits, pass.pooled, pass.out[first + f]);
  }
}

template <int F, TapFold fold>
__attribute__((target("avx512f"))) void passWide(const Pass& pass) {
  SixteenLanes::Floats sums[kPooled][F];
#pragma GCC unroll 8
  for (int f = 0; f < F; ++f) {
    const SixteenLanes::Floats bias = SixteenLanes::broadcast(pass.bias[f]);
#pragma GCC unroll 8
    for (int p = 0; p < kPooled; ++p) sums[p][f] = bias;
  }
  tapsInVectors<SixteenLanes, F, fold>(pass, 0, 0, pass.taps, sums);
  if (pass.middle) tapsInVectors<SixteenLanes, F, TapFold::none>(pass, 0, pass.taps, pass.taps + 1, sums);
  // Output j of the pass pools positions 3j, 3j + 1 and 3j + 2 of the three vectors: each of
  // the three taken from the first two, and from the third where it lies there.
  const __m512i magnitude = _mm512_set1_epi32(0x7FFFFFFF);
  const __m512i thirds = _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45);
  const __mmask16 fromLast[kPooled] = {0xF800, 0xF800, 0xFC00};  // 3j + e from 32 on
  const __mmask16 store = lanesFrom(0, pass.pooled);
  // A last group may end past the outputs, even before the last vector.
  __mmask16 existing[kPooled];
  for (int p = 0; p < kPooled; ++p)
    existing[p] = pass.positions > 16 * p ? lanesFrom(16 * p, pass.positions) : __mmask16{0};
#pragma GCC unroll 8
  for (int f = 0; f < F; ++f) {
    __m512i bits[kPooled];
#pragma GCC unroll 8
    for (int p = 0; p < kPooled; ++p) {
      bits[p] = _mm512_maskz_and_epi32(existing[p], _mm512_castps_si512(sums[p][f].v), magnitude);
    }
    __m512i largest = _mm512_setzero_si512();
#pragma GCC unroll 8
    for (int e = 0; e < kPooled; ++e) {
      const __m512i at = _mm512_add_epi32(thirds, _mm512_set1_epi32(e));
      const __m512i taken = _mm512_mask_permutexvar_epi32(_mm512_permutex2var_epi32(bits[0], at, bits[1]),
                                                          fromLast[e], at, bits[2]);
      largest = _mm512_maskz_max_epu32(0xFFFF, largest, taken);  // the unmasked form starts undefined
    }
    _mm512_mask_storeu_epi32(pass.out[f], store, largest);
  }
}

template <TapFold fold>
void runPass(const Pass& pass, Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen: {
      constexpr void (*kWide[])(const Pass&) = {passWide<1, fold>, passWide<2, fold>, passWide<3, fold>,
                                                passWide<4, fold>, passWide<5, fold>, passWide<6, fold>,
                                                passWide<7, fold>, passWide<8, fold>};
      return kWide[pass.filters - 1](pass);
    }
    case Lanes::eight: {
      constexpr void (*kEight[])(const Pass&, int) = {passEight<1, fold>, passEight<2, fold>,
                                                      passEight<3, fold>, passEight<4, fold>};
      for (int first = 0; first < pass.filters; first += kEightFilters)
        kEight[std::min<std::int64_t>(kEightFilters, pass.filters - first) - 1](pass, first);
      return;
    }
    case Lanes::one:
      break;
  }
  passPlain<fold>(pass);
}

void runPass(const Pass& pass, TapFold fold, Lanes lanes) {
  switch (fold) {
    case TapFold::sum:
      return runPass<TapFold::sum>(pass, lanes);
    case TapFold::difference:
      return runPass<TapFold::difference>(pass, lanes);
    case TapFold::none:
      break;
  }
  runPass<TapFold::none>(pass, lanes);
}

bool mirrored(const float* w, std::int64_t taps, float sign) {
  for (std::int64_t k = 0; k < taps / 2 + taps % 2; ++k) {
    if (w[k] != sign * w[taps - 1 - k]) return false;
  }
  return true;
}

// Pooled values per pass.
std::int64_t lanesOf(Lanes lanes) { return lanes == Lanes::eight ? 8 : 16; }

}  // namespace

// One thread's share: pooled values [first, end) of one row.
struct PooledMagnitudeConvolution::Piece {
  const float* samples;  // the row's
  std::int64_t length;
  std::int64_t outputs;  // filter outputs along the row
  std::int64_t first;
  std::int64_t end;
  std::int64_t pooled;
  float* output;  // the row's: filters × pooled
  float* phases;  // stride × phaseLength_, the thread's own
};

PooledMagnitudeConvolution::PooledMagnitudeConvolution(const float* weights, const float* bias,
                                                       std::int64_t filters, std::int64_t taps,
                                                       std::int64_t stride)
    : filters_(filters),
      taps_(taps),
      stride_(stride),
      foldedTaps_((taps + 1) / 2),
      phaseLength_(kPassPositions + (taps - 1) / stride + 1) {
  // Position m of a pass reads sample stride · m + k for tap k: phase k % stride, place
  // m + k / stride.
  for (std::int64_t k = 0; k < taps; ++k) sampleOffsets_.push_back(k % stride * phaseLength_ + k / stride);
  for (std::int64_t k = 0; k < taps; ++k) mirrorOffsets_.push_back(sampleOffsets_[taps - 1 - k]);
  std::vector<std::int64_t> kinds[3];
  for (std::int64_t f = 0; f < filters; ++f) {
    const float* w = weights + f * taps;
    const TapFold fold = mirrored(w, taps, 1.0f)    ? TapFold::sum
                         : mirrored(w, taps, -1.0f) ? TapFold::difference
                                                    : TapFold::none;
    kinds[static_cast<int>(fold)].push_back(f);
  }
  for (const TapFold fold : {TapFold::sum, TapFold::difference, TapFold::none}) {
    std::vector<std::int64_t>& members = kinds[static_cast<int>(fold)];
    if (members.empty()) continue;
    Group group{fold, fold == TapFold::none ? taps : foldedTaps_, std::move(members), {}, {}};
    const auto count = static_cast<std::int64_t>(group.filters.size());
    const std::int64_t blocks = (count + kBlockFilters - 1) / kBlockFilters;
    group.weights.assign(blocks * group.taps * kBlockFilters, 0.0f);
    group.bias.assign(blocks * kBlockFilters, 0.0f);
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t f = group.filters[i];
      float* block =
          group.weights.data() + i / kBlockFilters * group.taps * kBlockFilters + i % kBlockFilters;
      for (std::int64_t k = 0; k < group.taps; ++k) block[k * kBlockFilters] = weights[f * taps + k];
      if (bias) group.bias[i] = bias[f];
    }
    groups_.push_back(std::move(group));
  }
}

std::int64_t PooledMagnitudeConvolution::foldedFilters() const {
  std::int64_t folded = 0;
  for (const Group& group : groups_) {
    if (group.fold != TapFold::none) folded += static_cast<std::int64_t>(group.filters.size());
  }
  return folded;
}

void PooledMagnitudeConvolution::runPiece(const Piece& piece, Lanes lanes) const {
  const std::int64_t passPooled = lanesOf(lanes);
  const std::int64_t positions = kPooled * passPooled;
  const std::int64_t places = positions + (taps_ - 1) / stride_ + 1;
  for (std::int64_t j = piece.first; j < piece.end; j += passPooled) {
    // The pass's samples split by phase (sample stride · (start + m) + r at phase r, place m),
    // zeros past the row.
    const std::int64_t start = kPooled * j;
    const std::int64_t whole = std::clamp<std::int64_t>(piece.length / stride_ - start, 0, places);
    for (std::int64_t r = 0; r < stride_; ++r) {
      float* phase = piece.phases + r * phaseLength_;
      const float* in = piece.samples + stride_ * start + r;
      for (std::int64_t m = 0; m < whole; ++m) phase[m] = in[stride_ * m];
      for (std::int64_t m = whole; m < places; ++m) {
        const std::int64_t at = stride_ * (start + m) + r;
        phase[m] = at < piece.length ? piece.samples[at] : 0.0f;
      }
    }
    Pass pass{};
    pass.samples = piece.phases;
    pass.offsets = sampleOffsets_.data();
    pass.mirrors = mirrorOffsets_.data();
    pass.positions = std::min(positions, piece.outputs - start);
    pass.pooled = std::min(passPooled, piece.end - j);
    for (const Group& group : groups_) {
      const bool folded = group.fold != TapFold::none;
      pass.taps = folded ? taps_ / 2 : taps_;
      pass.middle = folded && taps_ % 2 != 0;
      const auto count = static_cast<std::int64_t>(group.filters.size());
      for (std::int64_t first = 0; first < count; first += kBlockFilters) {
        pass.weights = group.weights.data() + first * group.taps;
        pass.bias = group.bias.data() + first;
        pass.filters = std::min<std::int64_t>(kBlockFilters, count - first);
        for (std::int64_t f = 0; f < pass.filters; ++f)
          pass.out[f] = piece.output + group.filters[first + f] * piece.pooled + j;
        runPass(pass, group.fold, lanes);
      }
    }
  }
}

void PooledMagnitudeConvolution::run(const float* input, std::int64_t rows, std::int64_t length,
                                     std::int64_t pooled, float* output, Lanes lanes) const {
  const std::int64_t outputs = outputsAlong(length);
  if (rows <= 0 || pooled <= 0 || outputs <= 0) return;
  const std::int64_t strips = (pooled + kPooledPerPiece - 1) / kPooledPerPiece;
  std::int64_t products = 0;  // per filter output
  for (const Group& group : groups_) products += group.taps * static_cast<std::int64_t>(group.filters.size());
  const std::int64_t threads =
      threadsForPieces(rows * strips, std::min(pooled, kPooledPerPiece) * kPooled * products);
  // Each thread's phases, made here: the operator threads allocate nothing.
  const std::int64_t phaseValues = stride_ * phaseLength_;
  std::vector<float> scratch(threads * phaseValues);
  takePieces(rows * strips, threads, [&](std::int64_t index, std::int64_t thread) {
    const std::int64_t row = index / strips;
    const std::int64_t first = index % strips * kPooledPerPiece;
    const Piece piece{input + row * length,
                      length,
                      outputs,
                      first,
                      std::min(pooled, first + kPooledPerPiece),
                      pooled,
                      output + row * filters_ * pooled,
                      scratch.data() + thread * phaseValues};
    runPiece(piece, lanes);
  });
}

}  // namespace platform::detail
