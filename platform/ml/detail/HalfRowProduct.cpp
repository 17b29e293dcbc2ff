/*
 * Multiplies a few float rows by a float16 matrix as one dot product per row and output.
 * halfRowProduct picks the kernel once, then splits the outputs among threads; each thread writes
 * only its own outputs' places in the result, so no locking is needed. The two vector kernels
 * share one template, written over the lane type.
 */
#include "platform/ml/detail/HalfRowProduct.hpp"

#include <ATen/Parallel.h>

#include <algorithm>
#include <cmath>

#include "platform/ml/detail/LaneVectors.hpp"

namespace platform::detail {
namespace {

// The least weight a thread's share holds (in values): below it, waking a thread costs more
// than the reads it takes over.
constexpr std::int64_t kLeastShare = 64 * 1024;

// The inputs past the last whole vector, one at a time.
inline float tailDot(const float* x, const c10::Half* row, std::int64_t from, std::int64_t inputs) {
  float sum = 0.0F;
  for (std::int64_t i = from; i < inputs; ++i) sum = std::fma(x[i], static_cast<float>(row[i]), sum);
  return sum;
}

// One output's dot product in four sums of a vector each (four vectors of inputs a step), then
// single vectors, then the tail.
template <typename Vectors>
float dotInVectors(const float* x, const c10::Half* row, std::int64_t inputs) {
  constexpr int kLanes = Vectors::kLanes;
  // Four independent sums let a multiply-add start without waiting for the previous one's result.
  // How the inputs are spread over the sums depends on the vector width, so the last bits can
  // differ between widths.
  typename Vectors::Floats sums[4] = {Vectors::zero(), Vectors::zero(), Vectors::zero(), Vectors::zero()};
  std::int64_t i = 0;
  // With 16 lanes and 100 inputs, this loop takes 64, the next takes two vectors of 16, and the
  // tail takes the last 4.
  for (; i + 4 * kLanes <= inputs; i += 4 * kLanes) {
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
      sums[k] =
          Vectors::fmadd(Vectors::load(x + i + kLanes * k), Vectors::load(row + i + kLanes * k), sums[k]);
  }
  for (; i + kLanes <= inputs; i += kLanes)
    sums[0] = Vectors::fmadd(Vectors::load(x + i), Vectors::load(row + i), sums[0]);
  return Vectors::sum(Vectors::add(Vectors::add(sums[0], sums[1]), Vectors::add(sums[2], sums[3]))) +
         tailDot(x, row, i, inputs);
}

// Flattening inlines the template and its lane operations here, so they are compiled for this
// function's target.
__attribute__((target("avx512f"), flatten)) float dotSixteen(const float* x, const c10::Half* row,
                                                             std::int64_t inputs) {
  return dotInVectors<SixteenLanes>(x, row, inputs);
}

__attribute__((target("avx2,fma,f16c"), flatten)) float dotEight(const float* x, const c10::Half* row,
                                                                 std::int64_t inputs) {
  return dotInVectors<EightLanes>(x, row, inputs);
}

float dotPlain(const float* x, const c10::Half* row, std::int64_t inputs) {
  return tailDot(x, row, 0, inputs);
}

using Dot = float (*)(const float*, const c10::Half*, std::int64_t);

Dot dotFor(Lanes lanes) {
  switch (lanes) {
    case Lanes::sixteen:
      return dotSixteen;
    case Lanes::eight:
      return dotEight;
    case Lanes::one:
      break;
  }
  return dotPlain;
}

}  // namespace

bool takesHalfRowProducts() {
  // Worked out once and kept. F16C is asked about separately because the eight-lane kernel is
  // compiled to use it.
  static const bool takes =
      widestLanes() == Lanes::sixteen || (widestLanes() == Lanes::eight && __builtin_cpu_supports("f16c"));
  return takes;
}

void halfRowProduct(const float* x, std::int64_t rows, const c10::Half* weight, const float* bias, float* y,
                    std::int64_t inputs, std::int64_t outputs, Lanes lanes) {
  const Dot dot = dotFor(lanes);
  // The share shrinks as each output costs more: 512 inputs and one row give 128 outputs a share,
  // eight rows give 16. The inner maximum prevents division by zero, the outer one keeps the share
  // at one output or more.
  const std::int64_t grain =
      std::max<std::int64_t>(1, kLeastShare / std::max<std::int64_t>(1, inputs * rows));
  at::parallel_for(0, outputs, grain, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t o = begin; o < end; ++o) {
      const c10::Half* row = weight + o * inputs;
      const float added = bias ? bias[o] : 0.0F;
      for (std::int64_t r = 0; r < rows; ++r) y[r * outputs + o] = dot(x + r * inputs, row, inputs) + added;
    }
  });
}

}  // namespace platform::detail
