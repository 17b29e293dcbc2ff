#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/ml/detail/Int8BlockedRowProduct.hpp"
#include "platform/ml/detail/Int8RowProduct.hpp"
#include "tests/support/ml/Int8LibraryLayout.hpp"
#include "tests/support/ml/OperatorThreads.hpp"
#include "tests/support/ml/VectorWidths.hpp"

namespace platform::detail {
namespace {

struct RowCase {
  const char* name;
  std::int64_t rows;
  std::int64_t inputs;
  std::int64_t outputs;
  bool bias;
  bool factor;
  bool residual;
};

// Every level and weight at the extremes of its type, the rest random.
struct Operands {
  std::vector<std::uint8_t> levels;
  std::vector<std::int8_t> weights;
  std::vector<float> bias;
  std::vector<float> residual;
  float factor = 0.75f;

  Operands(const RowCase& c, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, 255);
    std::uniform_int_distribution<int> weight(-128, 127);
    std::normal_distribution<float> normal(0.0f, 2.0f);
    for (std::int64_t i = 0; i < c.rows * c.inputs; ++i)
      levels.push_back(static_cast<std::uint8_t>(level(random)));
    for (std::int64_t i = 0; i < c.inputs * c.outputs; ++i)
      weights.push_back(static_cast<std::int8_t>(weight(random)));
    levels[0] = 255;
    weights[0] = -128;
    for (std::int64_t i = 0; i < c.outputs; ++i) bias.push_back(normal(random));
    for (std::int64_t i = 0; i < c.rows * c.outputs; ++i) residual.push_back(normal(random));
  }

  Int8RowOperands of(const RowCase& c, std::vector<float>& result) const {
    result.assign(static_cast<std::size_t>(c.rows * c.outputs), 0.0f);
    Int8RowOperands o;
    o.levels = levels.data();
    o.rows = c.rows;
    o.inputs = c.inputs;
    o.outputs = c.outputs;
    o.zeroPoint = 100;
    o.weights = weights.data();
    o.scale = 0.0123f;
    o.bias = c.bias ? bias.data() : nullptr;
    o.factor = c.factor ? &factor : nullptr;
    o.residual = c.residual ? residual.data() : nullptr;
    o.result = result.data();
    return o;
  }
};

// The sums exactly, then each float step on its own, as the kernel promises.
std::vector<float> expectedOf(const Int8RowOperands& o) {
  std::vector<float> expected;
  for (std::int64_t row = 0; row < o.rows; ++row) {
    for (std::int64_t column = 0; column < o.outputs; ++column) {
      std::int64_t sum = 0;
      for (std::int64_t k = 0; k < o.inputs; ++k)
        sum += (o.levels[row * o.inputs + k] - o.zeroPoint) * std::int64_t{o.weights[column * o.inputs + k]};
      float value = static_cast<float>(sum) * o.scale;
      if (o.bias) value = value + o.bias[column];
      if (o.factor) value = value * *o.factor;
      if (o.residual) value = value + o.residual[row * o.outputs + column];
      expected.push_back(value);
    }
  }
  return expected;
}

// Input counts with and without a whole number of vector steps, output counts with and
// without a whole number of pieces, each with and without the steps after the sum: the exact result's bits on
// every vector width and thread count.
TEST(Int8RowProductTest, GivesTheExactSumsStepsOnEveryWidthAndThreadCount) {
  const RowCase cases[] = {
      {"a decoding step's projection", 1, 512, 2048, true, false, false},
      {"an output layer past whole pieces", 1, 64, 1000 + 37, true, false, false},
      {"odd inputs, a residual and a factor", 3, 37, 129, true, true, true},
      {"no bias, fewer inputs than a vector step", 2, 9, 5, false, false, true},
  };
  unsigned seed = 1;
  for (const RowCase& test : cases) {
    const Operands operands(test, seed++);
    std::vector<float> result;
    const std::vector<float> expected = expectedOf(operands.of(test, result));
    for (const Lanes lanes : testing_support::runnableLanes()) {
      for (const int threads : {1, 4}) {
        const Int8RowOperands o = operands.of(test, result);
        testing_support::onOperatorThreads(threads, [&] {
          int8RowProduct(o, lanes);
          return 0;
        });
        EXPECT_EQ(std::memcmp(result.data(), expected.data(), expected.size() * sizeof(float)), 0)
            << test.name << ", lanes " << static_cast<int>(lanes) << ", " << threads << " threads";
      }
    }
  }
}

// On processors with byte dot products, the weights as the matrix library lays them out for
// one row (blocks of 32 outputs for a narrow layer, 64 for a wide one, both dimensions
// padded for odd ones) give the plain layout's exact bits on every thread count.
TEST(Int8RowProductTest, TheMatrixLibrarysBlockedLayoutGivesTheSameBits) {
  if (!hasByteDotProducts()) GTEST_SKIP() << "no byte dot products on this processor";
  const RowCase cases[] = {
      {"a decoding step's attention projection", 1, 512, 512, true, false, false},
      {"a decoding step's feed-forward", 1, 512, 2048, true, false, false},
      {"an output layer past whole blocks", 1, 64, 1000 + 37, false, false, false},
      {"odd inputs, a residual and a factor", 3, 37, 129, true, true, true},
      {"no bias, fewer inputs than a group of four", 2, 3, 5, false, false, true},
  };
  unsigned seed = 11;
  for (const RowCase& test : cases) {
    const Operands operands(test, seed++);
    const dnnl::memory layout =
        testing_support::inLibraryInt8Layout(test.inputs, test.outputs, operands.weights.data());
    const std::optional<Int8BlockedWeights> blocked = blockedWeightsOf(layout);
    ASSERT_TRUE(blocked) << test.name << ": a layout the kernel does not read";
    const std::vector<std::int32_t> outputSums = outputSumsOf(*blocked);
    std::vector<float> result;
    const std::vector<float> expected = expectedOf(operands.of(test, result));
    for (const int threads : {1, 4}) {
      const Int8RowOperands o = operands.of(test, result);
      testing_support::onOperatorThreads(threads, [&] {
        int8BlockedRowProduct(o, *blocked, outputSums.data());
        return 0;
      });
      EXPECT_EQ(std::memcmp(result.data(), expected.data(), expected.size() * sizeof(float)), 0)
          << test.name << ", " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace platform::detail
