#include <ATen/Parallel.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/ml/detail/SingleRowProduct.hpp"
#include "platform/ml/detail/WideVectors.hpp"
#include "tests/support/ml/NormalValues.hpp"

namespace platform::detail {
namespace {

struct Shape {
  std::int64_t inputs;
  std::int64_t outputs;
  bool bias;
};

using testing_support::normalValues;

std::vector<float> product(const std::vector<float>& x, const std::vector<float>& weight, const float* bias,
                           const Shape& shape, int threads) {
  omp_set_num_threads(threads);
  std::vector<float> y(shape.outputs, NAN);
  singleRowProduct(x.data(), weight.data(), bias, y.data(), shape.inputs, shape.outputs);
  omp_set_num_threads(1);
  return y;
}

// Every output is its dot product, in double within float rounding of the terms' magnitudes,
// for inputs that fill no whole vector and outputs that fill no whole group; and the bits do
// not depend on the thread count (each output is summed by one thread, in one order).
TEST(SingleRowProductTest, EveryOutputIsItsDotProductOnAnyThreadCount) {
  if (!hasWideVectors()) GTEST_SKIP() << "no 512-bit vectors on this processor";
  const Shape shapes[] = {{1, 1, true},       {15, 3, false}, {16, 4, true},
                          {17, 5, true},      {512, 7, true}, {33, 4099, true},
                          {512, 2051, false}, {100, 9, true}, {2048, 6, false}};
  std::mt19937 random(11);
  for (const Shape& shape : shapes) {
    const std::string name = std::to_string(shape.inputs) + " x " + std::to_string(shape.outputs);
    const std::vector<float> x = normalValues(shape.inputs, random);
    const std::vector<float> weight = normalValues(shape.inputs * shape.outputs, random);
    const std::vector<float> bias = normalValues(shape.outputs, random);
    const float* biasOrNone = shape.bias ? bias.data() : nullptr;
    const std::vector<float> one = product(x, weight, biasOrNone, shape, 1);
    for (std::int64_t o = 0; o < shape.outputs; ++o) {
      double exact = shape.bias ? bias[o] : 0.0;
      double magnitude = std::abs(exact);
      for (std::int64_t i = 0; i < shape.inputs; ++i) {
        exact += static_cast<double>(x[i]) * weight[o * shape.inputs + i];
        magnitude += std::abs(static_cast<double>(x[i]) * weight[o * shape.inputs + i]);
      }
      ASSERT_NEAR(one[o], exact, 1e-6 * magnitude + 1e-7) << name << ", output " << o;
    }
    EXPECT_EQ(product(x, weight, biasOrNone, shape, 4), one) << name;
  }
}

}  // namespace
}  // namespace platform::detail
