/*
 * Copies int8 weights into groups of four outputs, cut into blocks of 32 inputs, and computes
 * exact integer sums of those weights times centered 16-bit levels. The constructor fixes the
 * layout once; `sums` then walks it group by group through one of three kernels, picked by the
 * lanes asked for and the processor. The kernels read the same bytes and add integers, so the
 * order of their additions does not change a result. `sums` only reads the object, so threads can
 * share one and take separate ranges of outputs.
 */
#include "platform/ml/detail/InterleavedInt8Rows.hpp"

#include <immintrin.h>

#include <algorithm>

namespace platform::detail {
namespace {

// How far ahead along the one stream the next lines are asked for: the prefetcher alone
// left a layer's read short of the memory's bandwidth on a loaded machine.
constexpr std::int64_t kInterleavedAhead = 1024;
constexpr std::int64_t kInterleavedGroup = InterleavedInt8Rows::kGroup;
constexpr std::int64_t kInterleavedBlock = InterleavedInt8Rows::kBlock;
// A block is 4 × 32 = 128 bytes, two 64-byte cache lines, which is why the vector kernels prefetch
// twice per block.
constexpr std::int64_t kInterleavedBytes = kInterleavedGroup * kInterleavedBlock;

// Sixteen float lanes need only AVX-512F, but widening and multiplying 16-bit values in 512-bit
// vectors needs AVX-512BW too. Asked of the processor once, then kept.
bool hasWideBytes() {
  static const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return wide;
}

// Writes four sums whether or not the group is full. Each must fit 32 bits: with levels within
// ±255 a product is at most 255 × 128 = 32640 in size, which leaves room for 65793 inputs.
void groupSumsPlain(const std::int16_t* centered, const std::int8_t* group, std::int64_t blocks,
                    std::int32_t* sums) {
  for (std::int64_t j = 0; j < kInterleavedGroup; ++j) {
    std::int32_t sum = 0;
    for (std::int64_t b = 0; b < blocks; ++b) {
      // The weights advance 128 bytes per block and the levels 32 values, because the four outputs
      // share the same levels.
      const std::int8_t* weights = group + b * kInterleavedBytes + j * kInterleavedBlock;
      const std::int16_t* levels = centered + b * kInterleavedBlock;
      for (std::int64_t k = 0; k < kInterleavedBlock; ++k)
        sum += levels[k] * static_cast<std::int32_t>(weights[k]);
    }
    sums[j] = sum;
  }
}

// Sixteen weights widened to 16 bits meet sixteen centered levels in one paired multiply-add,
// exact in 32 bits.
__attribute__((target("avx2"))) void groupSumsAvx2(const std::int16_t* centered, const std::int8_t* group,
                                                   std::int64_t blocks, std::int32_t* sums) {
  __m256i acc[kInterleavedGroup] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                                    _mm256_setzero_si256()};
  for (std::int64_t b = 0; b < blocks; ++b) {
    const std::int8_t* block = group + b * kInterleavedBytes;
    // 1024 bytes are eight blocks ahead. Near a group's end this already asks for the next group,
    // and past the last one a prefetch does not fault.
    _mm_prefetch(reinterpret_cast<const char*>(block + kInterleavedAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(block + kInterleavedAhead + 64), _MM_HINT_T0);
    const __m256i low =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centered + b * kInterleavedBlock));
    const __m256i high =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centered + b * kInterleavedBlock + 16));
#pragma GCC unroll 4
    for (int j = 0; j < kInterleavedGroup; ++j) {
      const std::int8_t* weights = block + j * kInterleavedBlock;
      const __m256i first = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights)));
      const __m256i second =
          _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 16)));
      acc[j] = _mm256_add_epi32(
          acc[j], _mm256_add_epi32(_mm256_madd_epi16(first, low), _mm256_madd_epi16(second, high)));
    }
  }
  // Two rounds of horizontal adds leave outputs 0 to 3 in order in both 128-bit halves, each half
  // with part of every sum; adding the halves completes them.
  const __m256i pairs =
      _mm256_hadd_epi32(_mm256_hadd_epi32(acc[0], acc[1]), _mm256_hadd_epi32(acc[2], acc[3]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sums),
                   _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1)));
}

// A block's 32 weights of one output widened in one vector.
__attribute__((target("avx512f,avx512bw"))) void groupSumsAvx512(const std::int16_t* centered,
                                                                 const std::int8_t* group,
                                                                 std::int64_t blocks, std::int32_t* sums) {
  __m512i acc[kInterleavedGroup] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(),
                                    _mm512_setzero_si512()};
  for (std::int64_t b = 0; b < blocks; ++b) {
    const std::int8_t* block = group + b * kInterleavedBytes;
    _mm_prefetch(reinterpret_cast<const char*>(block + kInterleavedAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(block + kInterleavedAhead + 64), _MM_HINT_T0);
    const __m512i levels = _mm512_loadu_si512(centered + b * kInterleavedBlock);
#pragma GCC unroll 4
    for (int j = 0; j < kInterleavedGroup; ++j) {
      const __m512i weights = _mm512_cvtepi8_epi16(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + j * kInterleavedBlock)));
      acc[j] = _mm512_add_epi32(acc[j], _mm512_madd_epi16(weights, levels));
    }
  }
  for (int j = 0; j < kInterleavedGroup; ++j) sums[j] = _mm512_reduce_add_epi32(acc[j]);
}

}  // namespace

InterleavedInt8Rows::InterleavedInt8Rows(const std::int8_t* weights, std::int64_t outputs,
                                         std::int64_t inputs)
    : outputs_(outputs),
      paddedInputs_((inputs + kInterleavedBlock - 1) / kInterleavedBlock * kInterleavedBlock) {
  const std::int64_t groups = (outputs + kInterleavedGroup - 1) / kInterleavedGroup;
  const std::int64_t blocks = paddedInputs_ / kInterleavedBlock;
  // Zeros first: the padded inputs and the unused outputs of a last group then add nothing to a
  // sum.
  weights_.assign(static_cast<std::size_t>(groups * blocks * kInterleavedBytes), 0);
  // With 64 inputs (2 blocks), output 5's input 40 goes to byte 424: 256 for group 1, 32 for its
  // second output, 128 for block 1 and 8 within it.
  for (std::int64_t o = 0; o < outputs; ++o) {
    std::int8_t* group = weights_.data() + o / kInterleavedGroup * blocks * kInterleavedBytes +
                         o % kInterleavedGroup * kInterleavedBlock;
    for (std::int64_t k = 0; k < inputs; ++k)
      group[k / kInterleavedBlock * kInterleavedBytes + k % kInterleavedBlock] = weights[o * inputs + k];
  }
}

void InterleavedInt8Rows::sums(const std::int16_t* centered, std::int64_t first, std::int64_t last,
                               std::int32_t* sums, Lanes lanes) const {
  const std::int64_t blocks = paddedInputs_ / kInterleavedBlock;
  // Sixteen lanes without the byte instructions fall back to the AVX2 kernel, which gives the same
  // sums.
  const auto groupSums = lanes == Lanes::one                         ? groupSumsPlain
                         : lanes == Lanes::sixteen && hasWideBytes() ? groupSumsAvx512
                                                                     : groupSumsAvx2;
  for (std::int64_t o = first; o < last; o += kInterleavedGroup) {
    // A kernel writes four values, so a short last group goes through this buffer to keep within
    // the caller's `sums`. For outputs [4, 10), the second round copies two values to sums[4] and
    // sums[5].
    std::int32_t four[kInterleavedGroup];
    groupSums(centered, weights_.data() + o / kInterleavedGroup * blocks * kInterleavedBytes, blocks, four);
    std::copy_n(four, std::min(kInterleavedGroup, last - o), sums + (o - first));
  }
}

}  // namespace platform::detail
