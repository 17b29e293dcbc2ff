#include "platform/ml/detail/Int8RowProduct.hpp"

#include <ATen/Parallel.h>
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <vector>

namespace platform::detail {
namespace {

// Outputs one piece of work takes.
constexpr std::int64_t kPieceOutputs = 64;
// The least a thread's share computes (in multiply-adds): below it, waking a thread costs
// more than the work it takes over.
constexpr std::int64_t kLeastShare = 32 * 1024;
// Inputs one vector step takes: sixteen 16-bit values.
constexpr std::int64_t kStep = 16;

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

// `Outputs` outputs from `first` of one row: sixteen inputs' weights widened to 16 bits
// meet the row's centered levels in one paired multiply-add per eight, exact in 32 bits.
// Without "fma" in the target, so that the compiler cannot fuse the steps after the sums.
template <int Outputs>
__attribute__((target("avx2"))) void outputsSixteen(const Int8RowOperands& o, const std::int16_t* centered,
                                                    std::int64_t row, std::int64_t first) {
  __m256i sums[Outputs];
#pragma GCC unroll 4
  for (int j = 0; j < Outputs; ++j) sums[j] = _mm256_setzero_si256();
  const std::int8_t* weights = o.weights + first * o.inputs;
  const std::int64_t whole = o.inputs / kStep * kStep;
  for (std::int64_t k = 0; k < whole; k += kStep) {
    const __m256i levels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centered + k));
#pragma GCC unroll 4
    for (int j = 0; j < Outputs; ++j) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + j * o.inputs + k));
      sums[j] = _mm256_add_epi32(sums[j], _mm256_madd_epi16(_mm256_cvtepi8_epi16(bytes), levels));
    }
  }
  for (int j = 0; j < Outputs; ++j) {
    alignas(32) std::int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums[j]);
    std::int32_t sum = plainSum(centered, weights + j * o.inputs, whole, o.inputs);
    for (const std::int32_t lane : lanes) sum += lane;
    o.result[row * o.outputs + first + j] = finished(o, sum, row, first + j);
  }
}

using OutputsKernel = void (*)(const Int8RowOperands&, const std::int16_t*, std::int64_t, std::int64_t);
constexpr std::array<OutputsKernel, 4> kByOutputs = {outputsSixteen<1>, outputsSixteen<2>, outputsSixteen<3>,
                                                     outputsSixteen<4>};

void outputsInVectors(const Int8RowOperands& o, const std::int16_t* centered, std::int64_t row,
                      std::int64_t first, std::int64_t end) {
  for (std::int64_t output = first; output < end;) {
    const std::int64_t count = std::min<std::int64_t>(4, end - output);
    kByOutputs[count - 1](o, centered, row, output);
    output += count;
  }
}

}  // namespace

void int8RowProduct(const Int8RowOperands& o, Lanes lanes) {
  // The levels less the zero point, in 16 bits (-255..255).
  std::vector<std::int16_t> centered(static_cast<std::size_t>(o.rows * o.inputs));
  for (std::int64_t i = 0; i < o.rows * o.inputs; ++i)
    centered[i] = static_cast<std::int16_t>(o.levels[i] - o.zeroPoint);
  const std::int64_t pieces = (o.outputs + kPieceOutputs - 1) / kPieceOutputs;
  const std::int64_t grain = std::max<std::int64_t>(1, kLeastShare / (kPieceOutputs * o.inputs * o.rows));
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
