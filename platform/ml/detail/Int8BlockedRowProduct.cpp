/*
 * Multiplies a few rows of unsigned bytes by int8 weights stored in blocks of outputs, with exact
 * 32-bit sums. blockedWeightsOf recognizes the layout and gives a view of it, outputSumsOf sums
 * each output's weights from that view, and int8BlockedRowProduct needs both. The kernel writes
 * whole blocks, so its callers size their buffers to whole blocks and drop the padding outputs.
 * The view owns nothing: the library's memory must outlive it.
 */
#include "platform/ml/detail/Int8BlockedRowProduct.hpp"

#include <ATen/Parallel.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ml/detail/OperatorTeam.hpp"

namespace platform::detail {
namespace {

constexpr std::int64_t kInputBlock = 64;
constexpr std::int64_t kLanes = 16;

// The sums of one row with one block of 16 × `Vectors` outputs, the levels as they are: four
// levels at a time, broadcast, meet the block's weights for those four inputs in one byte dot
// product per vector of outputs. The padding weights are zero and add nothing.
template <int Vectors>
__attribute__((target("avx512f,avx512bw,avx512vnni"))) void blockSums(const std::uint8_t* levels,
                                                                      const std::int8_t* block,
                                                                      std::int64_t paddedInputs,
                                                                      std::int32_t* sums) {
  __m512i dots[Vectors];
#pragma GCC unroll 4
  for (int v = 0; v < Vectors; ++v) dots[v] = _mm512_setzero_si512();
  // Reads paddedInputs levels, so each row must be padded to that length. Each step adds four byte
  // products without saturating; at 255 × 128 apiece the sums stay exact up to 65,792 inputs.
  for (std::int64_t k = 0; k < paddedInputs; k += 4) {
    std::int32_t four;
    std::memcpy(&four, levels + k, sizeof four);
    const __m512i x = _mm512_set1_epi32(four);
    const std::int8_t* weights = block + k * Vectors * kLanes;
#pragma GCC unroll 4
    for (int v = 0; v < Vectors; ++v)
      dots[v] = _mm512_dpbusd_epi32(dots[v], x, _mm512_loadu_si512(weights + v * 4 * kLanes));
  }
#pragma GCC unroll 4
  for (int v = 0; v < Vectors; ++v) _mm512_storeu_si512(sums + v * kLanes, dots[v]);
}

using BlockSums = void (*)(const std::uint8_t*, const std::int8_t*, std::int64_t, std::int32_t*);

BlockSums blockSumsFor(std::int64_t blockOutputs) {
  switch (blockOutputs) {
    case 16:
      return blockSums<1>;
    case 32:
      return blockSums<2>;
    // 64, the one size left: blockedWeightsOf admits only 16, 32 and 64, so a new size needs a
    // case here too.
    default:
      return blockSums<4>;
  }
}

}  // namespace

bool hasByteDotProducts() {
  static const bool has = __builtin_cpu_supports("avx512vnni") && __builtin_cpu_supports("avx512bw");
  return has;
}

std::optional<Int8BlockedWeights> blockedWeightsOf(const dnnl::memory& weights) {
  if (!hasByteDotProducts()) return std::nullopt;
  const dnnl_memory_desc_t& desc = weights.get_desc().data;
  if (desc.format_kind != dnnl_blocked || desc.ndims != 2 || desc.data_type != dnnl_s8 || desc.offset0 != 0)
    return std::nullopt;
  const dnnl_blocking_desc_t& blocking = desc.format_desc.blocking;
  // Innermost first: 4 inputs, the block's outputs, then 16 such groups, which makes 16 × 4 = 64
  // inputs, kInputBlock.
  if (blocking.inner_nblks != 3 || blocking.inner_blks[0] != kLanes || blocking.inner_idxs[0] != 0 ||
      blocking.inner_blks[2] != 4 || blocking.inner_idxs[2] != 0 || blocking.inner_idxs[1] != 1) {
    return std::nullopt;
  }
  const std::int64_t blockOutputs = blocking.inner_blks[1];
  const std::int64_t paddedInputs = desc.padded_dims[0];
  // These strides make the blocks follow each other without gaps, which lets the kernel step k ×
  // blockOutputs bytes to input k: for 32 outputs, input 64 is at 2,048, one input block on.
  if ((blockOutputs != 16 && blockOutputs != 32 && blockOutputs != 64) || paddedInputs % kInputBlock != 0 ||
      desc.padded_dims[1] % blockOutputs != 0 || blocking.strides[0] != kInputBlock * blockOutputs ||
      blocking.strides[1] != paddedInputs * blockOutputs) {
    return std::nullopt;
  }
  return Int8BlockedWeights{static_cast<const std::int8_t*>(weights.get_data_handle()), blockOutputs,
                            paddedInputs, desc.dims[1]};
}

std::vector<std::int32_t> outputSumsOf(const Int8BlockedWeights& weights) {
  // A row of ones through the kernel: each output's sum is its weights'.
  const std::vector<std::uint8_t> ones(static_cast<std::size_t>(weights.paddedInputs), 1);
  const BlockSums sumsOf = blockSumsFor(weights.blockOutputs);
  const std::int64_t blocks = (weights.outputs + weights.blockOutputs - 1) / weights.blockOutputs;
  std::vector<std::int32_t> sums(static_cast<std::size_t>(blocks * weights.blockOutputs));
  at::parallel_for(0, blocks, leastPiecesPerThread(weights.blockOutputs * weights.paddedInputs),
                   [&](std::int64_t begin, std::int64_t end) {
                     for (std::int64_t block = begin; block < end; ++block) {
                       sumsOf(ones.data(), weights.data + block * weights.paddedInputs * weights.blockOutputs,
                              weights.paddedInputs, sums.data() + block * weights.blockOutputs);
                     }
                   });
  sums.resize(static_cast<std::size_t>(weights.outputs));
  return sums;
}

// Each result is the sum of (level − zero point) × weight, taken as the plain sum less zero point
// × the weights' sum. Levels 130 and 120, zero point 128, weights 3 and −2: 390 − 240 − 128 × 1 =
// 22, as is 2 × 3 + (−8) × (−2).
void int8BlockedRowProduct(const Int8RowOperands& o, const Int8BlockedWeights& weights,
                           const std::int32_t* outputSums) {
  // Each row's levels padded with zeros to the weights' inputs, so that whole groups of four are read.
  std::vector<std::uint8_t> levels(static_cast<std::size_t>(o.rows * weights.paddedInputs), 0);
  // 80 inputs become 128 levels a row. Unpadded, the last row's groups would be read past the end
  // of the levels.
  for (std::int64_t row = 0; row < o.rows; ++row)
    std::copy_n(o.levels + row * o.inputs, o.inputs, levels.data() + row * weights.paddedInputs);
  const BlockSums sumsOf = blockSumsFor(weights.blockOutputs);
  const std::int64_t blocks = (o.outputs + weights.blockOutputs - 1) / weights.blockOutputs;
  const std::int64_t grain = leastPiecesPerThread(weights.blockOutputs * weights.paddedInputs * o.rows);
  // Threads share out blocks of outputs, not rows, so even a single row can be spread; each thread
  // has its own sums.
  at::parallel_for(0, blocks, grain, [&](std::int64_t begin, std::int64_t end) {
    std::vector<std::int32_t> sums(static_cast<std::size_t>(weights.blockOutputs));
    for (std::int64_t block = begin; block < end; ++block) {
      const std::int64_t first = block * weights.blockOutputs;
      // The last block may be partial: 100 outputs in blocks of 64 leave 36, and outputSums has no
      // entries beyond them.
      const std::int64_t count = std::min(weights.blockOutputs, o.outputs - first);
      for (std::int64_t row = 0; row < o.rows; ++row) {
        sumsOf(levels.data() + row * weights.paddedInputs,
               weights.data + block * weights.paddedInputs * weights.blockOutputs, weights.paddedInputs,
               sums.data());
        // Less the zero point's share: exact, as the sums are.
        for (std::int64_t j = 0; j < count; ++j) sums[j] -= o.zeroPoint * outputSums[first + j];
        finishInt8Sums(o, row, first, count, sums.data());
      }
    }
  });
}

}  // namespace platform::detail
