#include <c10/util/Half.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/ml/detail/HalfRowProduct.hpp"
#include "platform/ml/detail/WideVectors.hpp"
#include "tests/support/ml/NormalValues.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

struct Shape {
  std::int64_t inputs;
  std::int64_t outputs;
  std::int64_t rows;
  bool bias;
};

using testing_support::normalValues;

// The widths this processor runs: the plain loop everywhere, vectors where they run.
std::vector<Lanes> widthsHere() {
  std::vector<Lanes> widths{Lanes::one};
  if (takesHalfRowProducts() && widestLanes() != Lanes::one) widths.push_back(Lanes::eight);
  if (hasWideVectors()) widths.push_back(Lanes::sixteen);
  return widths;
}

const char* nameOf(Lanes lanes) {
  return lanes == Lanes::sixteen ? "16 lanes" : lanes == Lanes::eight ? "8 lanes" : "plain";
}

// Every output is the float32 layer's within float16 rounding of its weights (half an ulp,
// 2^-11 of each term), and exactly the sum of the rounded weights' terms within float
// rounding; for inputs that fill no whole vector or leave a tail past the last one, outputs
// fewer than a thread's share, and several rows. The bits do not depend on the thread count.
TEST(HalfRowProductTest, EveryOutputIsTheFloatLayersWithinHalfRoundingOnAnyThreadCount) {
  const Shape shapes[] = {{1, 1, 1, true},      {7, 3, 1, false},    {8, 5, 2, true},     {15, 9, 1, true},
                          {16, 4, 3, false},    {17, 17, 1, true},   {31, 2, 8, true},    {33, 65, 1, false},
                          {63, 7, 1, true},     {64, 3, 2, true},    {65, 130, 5, false}, {100, 9, 8, true},
                          {512, 2051, 1, true}, {2048, 6, 1, false}, {1537, 300, 2, true}};
  std::mt19937 random(13);
  for (const Shape& shape : shapes) {
    const std::vector<float> x = normalValues(shape.inputs * shape.rows, random);
    const std::vector<float> weight = normalValues(shape.inputs * shape.outputs, random);
    const std::vector<float> bias = normalValues(shape.outputs, random);
    const std::vector<c10::Half> halves(weight.begin(), weight.end());
    const float* biasOrNone = shape.bias ? bias.data() : nullptr;
    for (const Lanes lanes : widthsHere()) {
      const std::string name = std::to_string(shape.rows) + " rows of " + std::to_string(shape.inputs) +
                               " x " + std::to_string(shape.outputs) + ", " + nameOf(lanes);
      const auto product = [&](int threads) {
        return testing_support::onOperatorThreads(threads, [&] {
          std::vector<float> y(shape.rows * shape.outputs, NAN);
          halfRowProduct(x.data(), shape.rows, halves.data(), biasOrNone, y.data(), shape.inputs,
                         shape.outputs, lanes);
          return y;
        });
      };
      const std::vector<float> one = product(1);
      for (std::int64_t r = 0; r < shape.rows; ++r) {
        for (std::int64_t o = 0; o < shape.outputs; ++o) {
          double rounded = shape.bias ? bias[o] : 0.0;
          double full = rounded;
          double magnitude = std::abs(rounded);
          for (std::int64_t i = 0; i < shape.inputs; ++i) {
            const double input = x[r * shape.inputs + i];
            rounded += input * static_cast<float>(halves[o * shape.inputs + i]);
            full += input * weight[o * shape.inputs + i];
            magnitude += std::abs(input * weight[o * shape.inputs + i]);
          }
          const float got = one[r * shape.outputs + o];
          ASSERT_NEAR(got, rounded, 1e-6 * magnitude + 1e-7) << name << ", row " << r << ", output " << o;
          ASSERT_NEAR(got, full, std::ldexp(magnitude, -11) + 1e-6 * magnitude + 1e-7)
              << name << ", row " << r << ", output " << o;
        }
      }
      EXPECT_EQ(product(4), one) << name;
    }
  }
}

}  // namespace
}  // namespace platform::detail
