#include "platform/ml/detail/Int8RowProduct.hpp"

#include <ATen/Parallel.h>
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/ml/detail/OperatorTeam.hpp"

namespace platform::detail {
namespace {

// Outputs one piece of work takes.
constexpr std::int64_t kPieceOutputs = 64;
// Inputs one vector step takes: sixteen 16-bit values.
constexpr std::int64_t kStep = 16;
// How far ahead along each of the four weight rows read together the next cache line is
// asked for. The processor's own prefetcher keeps up with one stream, not with four
// interleaved ones: a decoding step's layers read their weights from memory at two thirds of
// the bandwidth without this, and at nine tenths with it (four lines ahead; one line ahead
// gained nothing, six to eight gained less).
constexpr std::int64_t kAhead = 256;
constexpr std::int64_t kLine = 64;

float finished(const Int8RowOperands& o, std::int32_t sum, std::int64_t row, std::int64_t output) {
  float value = static_cast<float>(sum) * o.scale;
  if (o.bias) value = value + o.bias[output];
  if (o.factor) value = value * *o.factor;
  if (o.residual) value = value + o.residual[row * o.outputs + output];
  return value;
}

// The sum over inputs [first, inputs) of one output, one at a time.
std::int32_t plainSum(const std::int16_t* centered, const std::int8_t* weights, std::int64_t first,
                      std::int64_t inputs) {
  std::int32_t sum = 0;
  for (std::int64_t k = first; k < inputs; ++k) sum += centered[k] * static_cast<std::int32_t>(weights[k]);
  return sum;
}

void outputsPlain(const Int8RowOperands& o, const std::int16_t* centered, std::int64_t row,
                  std::int64_t first, std::int64_t end) {
  for (std::int64_t output = first; output < end; ++output) {
    o.result[row * o.outputs + output] =
        finished(o, plainSum(centered, o.weights + output * o.inputs, 0, o.inputs), row, output);
  }
}

// The sums of `Outputs` (at most 4) outputs from `first` of one row over the inputs of whole
// vector steps, one output to a lane (the others zero): sixteen inputs' weights widened to
// 16 bits meet the row's centered levels in one paired multiply-add per eight, exact in
// 32 bits, and the lanes are added across at the end.
template <int Outputs>
__attribute__((target("avx2"), always_inline)) inline __m128i sumsOf(const Int8RowOperands& o,
                                                                     const std::int16_t* centered,
                                                                     std::int64_t first, std::int64_t whole) {
  __m256i sums[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                     _mm256_setzero_si256()};
  const std::int8_t* weights = o.weights + first * o.inputs;
  for (std::int64_t k = 0; k < whole; k += kStep) {
    if (Outputs == 4 && k % kLine == 0) {
      // Past a row's end, the line ahead is the same distance into the next four rows.
      const std::int64_t ahead = k + kAhead < o.inputs ? k + kAhead : 3 * o.inputs + k + kAhead;
#pragma GCC unroll 4
      for (int j = 0; j < 4; ++j)
        _mm_prefetch(reinterpret_cast<const char*>(weights + j * o.inputs + ahead), _MM_HINT_T0);
    }
    const __m256i levels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centered + k));
#pragma GCC unroll 4
    for (int j = 0; j < Outputs; ++j) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + j * o.inputs + k));
      sums[j] = _mm256_add_epi32(sums[j], _mm256_madd_epi16(_mm256_cvtepi8_epi16(bytes), levels));
    }
  }
  const __m256i pairs =
      _mm256_hadd_epi32(_mm256_hadd_epi32(sums[0], sums[1]), _mm256_hadd_epi32(sums[2], sums[3]));
  return _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
}

// Outputs [first, first + count) of one row from their sums over the whole vector steps: the
// inputs after them one at a time, then the steps after the sum, four outputs to a vector.
// Without "fma" in the target, so that the compiler cannot fuse those steps.
__attribute__((target("avx2"), always_inline)) inline void finishFour(const Int8RowOperands& o,
                                                                      const std::int16_t* centered,
                                                                      std::int64_t row, std::int64_t first,
                                                                      std::int64_t count, __m128i sums,
                                                                      std::int64_t whole) {
  if (whole < o.inputs) {
    alignas(16) std::int32_t each[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(each), sums);
    for (std::int64_t j = 0; j < count; ++j)
      each[j] += plainSum(centered, o.weights + (first + j) * o.inputs, whole, o.inputs);
    sums = _mm_load_si128(reinterpret_cast<const __m128i*>(each));
  }
  // `count` values read into four lanes, so that the last outputs read nothing past theirs.
  const auto part = [count](const float* values) {
    std::array<float, 4> four{};
    std::copy_n(values, count, four.begin());
    return four;
  };
  __m128 value = _mm_mul_ps(_mm_cvtepi32_ps(sums), _mm_set1_ps(o.scale));
  if (o.bias) value = _mm_add_ps(value, _mm_loadu_ps(part(o.bias + first).data()));
  if (o.factor) value = _mm_mul_ps(value, _mm_set1_ps(*o.factor));
  if (o.residual) value = _mm_add_ps(value, _mm_loadu_ps(part(o.residual + row * o.outputs + first).data()));
  alignas(16) float results[4];
  _mm_store_ps(results, value);
  std::copy_n(results, count, o.result + row * o.outputs + first);
}

__attribute__((target("avx2"))) void outputsInVectors(const Int8RowOperands& o, const std::int16_t* centered,
                                                      std::int64_t row, std::int64_t first,
                                                      std::int64_t end) {
  const std::int64_t whole = o.inputs / kStep * kStep;
  std::int64_t output = first;
  for (; end - output >= 4; output += 4)
    finishFour(o, centered, row, output, 4, sumsOf<4>(o, centered, output, whole), whole);
  switch (end - output) {
    case 3:
      return finishFour(o, centered, row, output, 3, sumsOf<3>(o, centered, output, whole), whole);
    case 2:
      return finishFour(o, centered, row, output, 2, sumsOf<2>(o, centered, output, whole), whole);
    case 1:
      return finishFour(o, centered, row, output, 1, sumsOf<1>(o, centered, output, whole), whole);
    default:
      return;
  }
}

}  // namespace

__attribute__((target("avx2"))) void finishInt8Sums(const Int8RowOperands& o, std::int64_t row,
                                                    std::int64_t first, std::int64_t count,
                                                    const std::int32_t* sums, Lanes lanes) {
  if (lanes == Lanes::one) {
    for (std::int64_t j = 0; j < count; ++j)
      o.result[row * o.outputs + first + j] = finished(o, sums[j], row, first + j);
    return;
  }
  for (std::int64_t j = 0; j < count; j += 4) {
    const std::int64_t four = std::min<std::int64_t>(4, count - j);
    alignas(16) std::int32_t part[4] = {};
    std::copy_n(sums + j, four, part);
    finishFour(o, nullptr, row, first + j, four, _mm_load_si128(reinterpret_cast<const __m128i*>(part)),
               o.inputs);
  }
}

void int8RowProduct(const Int8RowOperands& o, Lanes lanes) {
  // The levels less the zero point, in 16 bits (-255..255).
  std::vector<std::int16_t> centered(static_cast<std::size_t>(o.rows * o.inputs));
  for (std::int64_t i = 0; i < o.rows * o.inputs; ++i)
    centered[i] = static_cast<std::int16_t>(o.levels[i] - o.zeroPoint);
  const std::int64_t pieces = (o.outputs + kPieceOutputs - 1) / kPieceOutputs;
  const std::int64_t grain = leastPiecesPerThread(kPieceOutputs * o.inputs * o.rows);
  at::parallel_for(0, pieces, grain, [&](std::int64_t begin, std::int64_t end) {
    const std::int64_t first = begin * kPieceOutputs;
    const std::int64_t last = std::min(o.outputs, end * kPieceOutputs);
    for (std::int64_t row = 0; row < o.rows; ++row) {
      const std::int16_t* levels = centered.data() + row * o.inputs;
      if (lanes == Lanes::one) {
        outputsPlain(o, levels, row, first, last);
      } else {
        outputsInVectors(o, levels, row, first, last);
      }
    }
  });
}

}  // namespace platform::detail
