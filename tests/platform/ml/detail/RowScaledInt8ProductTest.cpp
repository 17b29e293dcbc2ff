/*
 * Checks an int8 matrix product whose rows each carry their own scale, and the row quantizer that
 * produces such levels. For the product, one set of random operands is viewed through raw
 * pointers, worked out by a plain scalar loop, then run through the kernel on one and four threads
 * and compared byte for byte. The quantizer is held to the level bound that keeps the product's
 * sums inside 32 bits, and has to throw on values that are not finite. Each test skips itself
 * where the processor offers a single lane.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ml/detail/ExponentialKernels.hpp"
#include "platform/ml/detail/RowScaledInt8Product.hpp"
#include "tests/support/ml/OperatorThreads.hpp"

namespace platform::detail {
namespace {

// The four flags pick which optional inputs a case hands over: without bias, factor or residual
// the matching pointer is null, and without scalePerOutput a single weight scale serves all
// outputs.
struct ProductCase {
  const char* name;
  std::int64_t rows;
  std::int64_t inputs;
  std::int64_t outputs;
  bool bias;
  bool factor;
  bool residual;
  bool scalePerOutput;
};

// Random levels and weights, with the first row at the largest level and the first output's
// weights at -128: the largest sum the bound on the levels allows.
struct Operands {
  // Distance between the starts of two rows in levels, counted in elements. Weights have no such
  // padding: they lie output by output, inputs apart.
  std::int64_t stride;
  std::vector<std::int16_t> levels;
  std::vector<float> rowScales;
  std::vector<std::int8_t> weights;
  std::vector<float> weightScales;
  std::vector<float> bias;
  std::vector<float> residual;
  float factor = 0.75f;

  Operands(const ProductCase& c, unsigned seed) : stride(levelStride(c.inputs)) {
    std::mt19937 random(seed);
    // With 4096 inputs, 128 * 4096 is 524288, and 2147483647 / 524288 is just under 4096, so a
    // level may be 4095 at most if the worst sum is to fit 32 bits.
    const std::int32_t largest = largestRowLevel(c.inputs);
    std::uniform_int_distribution<int> level(-largest, largest);
    std::uniform_int_distribution<int> weight(-128, 127);
    std::uniform_real_distribution<float> scale(1e-4f, 1e-2f);
    std::normal_distribution<float> normal(0.0f, 2.0f);
    // Zeroes the columns between inputs and stride too; the loop below writes the first inputs
    // columns of a row and leaves that padding alone.
    levels.assign(static_cast<std::size_t>(c.rows * stride), 0);
    for (std::int64_t row = 0; row < c.rows; ++row) {
      for (std::int64_t k = 0; k < c.inputs; ++k)
        levels[row * stride + k] = static_cast<std::int16_t>(row == 0 ? largest : level(random));
      rowScales.push_back(scale(random));
    }
    // The first inputs entries are output 0's weights. Against row 0, where the levels all share
    // one sign, the products add up without cancelling.
    for (std::int64_t i = 0; i < c.inputs * c.outputs; ++i)
      weights.push_back(static_cast<std::int8_t>(i < c.inputs ? -128 : weight(random)));
    for (std::int64_t i = 0; i < (c.scalePerOutput ? c.outputs : 1); ++i)
      weightScales.push_back(scale(random));
    // Bias and residual are filled whatever the flags say; the view made by of() decides whether
    // they are used.
    for (std::int64_t i = 0; i < c.outputs; ++i) bias.push_back(normal(random));
    for (std::int64_t i = 0; i < c.rows * c.outputs; ++i) residual.push_back(normal(random));
  }

  // The view borrows: these operands and the result vector must outlive it, and resizing result
  // would leave o.result dangling. Assigning zeros on each call also wipes an earlier run's
  // output, so a kernel that skips an element can't pass on a stale value.
  RowScaledOperands of(const ProductCase& c, std::vector<float>& result) const {
    result.assign(static_cast<std::size_t>(c.rows * c.outputs), 0.0f);
    RowScaledOperands o;
    o.levels = levels.data();
    o.rowScales = rowScales.data();
    o.rows = c.rows;
    o.inputs = c.inputs;
    o.stride = stride;
    o.outputs = c.outputs;
    o.weights = weights.data();
    o.weightScales = weightScales.data();
    o.scalePerOutput = c.scalePerOutput;
    o.bias = c.bias ? bias.data() : nullptr;
    o.factor = c.factor ? &factor : nullptr;
    o.residual = c.residual ? residual.data() : nullptr;
    o.result = result.data();
    return o;
  }
};

// The sums exactly, then each float step on its own, as the kernel promises.
std::vector<float> expectedOf(const RowScaledOperands& o) {
  std::vector<float> expected;
  for (std::int64_t row = 0; row < o.rows; ++row) {
    for (std::int64_t output = 0; output < o.outputs; ++output) {
      // Summed in 64 bits so that a sum too large for 32 is seen by the check below rather than
      // wrapping. At 4096 inputs and level 4095, row 0 with output 0 gives -2146959360, just
      // inside the range.
      std::int64_t sum = 0;
      for (std::int64_t k = 0; k < o.inputs; ++k)
        sum += std::int64_t{o.levels[row * o.stride + k]} * o.weights[output * o.inputs + k];
      EXPECT_LE(std::abs(sum), std::int64_t{std::numeric_limits<std::int32_t>::max()});
      // The order of the steps is part of the expected bits: multiplying the two scales together
      // first could round differently. The factor scales the bias as well, but not the residual. A
      // sum of 8 with scales 0.5 and 0.25 gives 1, a bias of 1 makes it 2, a factor of 0.75 makes
      // it 1.5, and a residual of 2 ends at 3.5.
      float value = static_cast<float>(sum) * o.rowScales[row];
      value = value * o.weightScales[o.scalePerOutput ? output : 0];
      if (o.bias) value = value + o.bias[output];
      if (o.factor) value = value * *o.factor;
      if (o.residual) value = value + o.residual[row * o.outputs + output];
      expected.push_back(value);
    }
  }
  return expected;
}

// Row and output counts with and without whole kernel blocks and pieces, input counts with
// and without whole vector steps and up to a feed-forward layer's widest (where the levels'
// bound is tightest), each with and without the steps after the sum.
TEST(RowScaledInt8ProductTest, GivesTheExactSumsStepsOnEveryThreadCount) {
  if (widestLanes() == Lanes::one) GTEST_SKIP() << "no AVX2 on this processor";
  const ProductCase cases[] = {
      {"a window's frames, one weight scale", 188, 256, 70, true, false, false, false},
      {"the widest inputs at the largest levels", 37, 4096, 9, true, true, true, true},
      {"odd rows, inputs and outputs, a residual and a factor", 5, 37, 129, true, true, true, true},
      {"one row, no bias", 1, 64, 3, false, false, false, true},
      {"fewer inputs than a vector step", 7, 9, 5, false, false, true, false},
  };
  unsigned seed = 1;
  for (const ProductCase& test : cases) {
    const Operands operands(test, seed++);
    std::vector<float> result;
    const std::vector<float> expected = expectedOf(operands.of(test, result));
    for (const int threads : {1, 4}) {
      // A fresh view for each thread count, which clears result before the kernel runs again.
      const RowScaledOperands o = operands.of(test, result);
      testing_support::onOperatorThreads(threads, [&] {
        rowScaledInt8Product(o);
        return 0;
      });
      // Bytes rather than float equality, so a zero of the wrong sign fails too.
      EXPECT_EQ(std::memcmp(result.data(), expected.data(), expected.size() * sizeof(float)), 0)
          << test.name << ", " << threads << " threads";
    }
  }
}

struct RowsCase {
  const char* name;
  // A pattern repeated to the width under test: the three-value row puts its first value in
  // columns 0, 3, 6 and so on.
  std::vector<float> row;
};

// Each row's levels stay within the bound, the largest magnitude takes the largest level,
// each level is its value rounded on the row's own scale, and the padding is zeros.
TEST(RowScaledInt8ProductTest, QuantizesEachRowByItsOwnRange) {
  if (widestLanes() == Lanes::one) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 random(3);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<float> typical(37);
  for (float& v : typical) v = normal(random);
  std::vector<float> outlier = typical;
  outlier[20] = 1e6f;
  const RowsCase cases[] = {
      {"typical values", typical},
      {"one outlier a million times the rest", outlier},
      {"all equal", std::vector<float>(37, -2.5f)},
      {"zeros", std::vector<float>(37, 0.0f)},
      {"too small for a scale", std::vector<float>(37, 1e-35f)},
      {"at the float range's ends",
       {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1.0f}},
  };
  for (const std::int64_t inputs : {37, 4096}) {
    const std::int32_t largest = largestRowLevel(inputs);
    EXPECT_LE(std::int64_t{largest} * 128 * inputs, std::int64_t{std::numeric_limits<std::int32_t>::max()});
    const std::int64_t stride = levelStride(inputs);
    std::vector<float> values;
    for (const RowsCase& test : cases) {
      for (std::int64_t k = 0; k < inputs; ++k) values.push_back(test.row[k % test.row.size()]);
    }
    const std::int64_t rows = static_cast<std::int64_t>(std::size(cases));
    // Starts at 99 so that zeros found in the padding must have been written by quantizeRows.
    std::vector<std::int16_t> levels(static_cast<std::size_t>(rows * stride), 99);
    std::vector<float> scales(static_cast<std::size_t>(rows));
    quantizeRows(values.data(), rows, inputs, stride, levels.data(), scales.data());
    for (std::int64_t row = 0; row < rows; ++row) {
      SCOPED_TRACE(std::string(cases[row].name) + ", " + std::to_string(inputs) + " inputs");
      float magnitude = 0;
      for (std::int64_t k = 0; k < inputs; ++k)
        magnitude = std::max(magnitude, std::abs(values[row * inputs + k]));
      // A row whose largest magnitude is below 1e-30 counts as zero: its scale and its levels are
      // all expected to be 0. The 1e-35 row falls here.
      const bool zero = magnitude < 1e-30f;
      EXPECT_EQ(scales[row], zero ? 0.0f : magnitude / largest);
      int top = 0;
      for (std::int64_t k = 0; k < stride; ++k) {
        const int level = levels[row * stride + k];
        if (k >= inputs || zero) {
          ASSERT_EQ(level, 0) << k;
          continue;
        }
        ASSERT_LE(std::abs(level), largest) << k;
        top = std::max(top, std::abs(level));
        // Held in double because a value near the float maximum times largest would overflow a
        // float.
        const double value = values[row * inputs + k];
        // Half a level is what rounding to nearest may cost; the extra 0.01 allows for float error
        // in the scaling. In the outlier row, were largest 4095, a value of 1 would land at about
        // 0.004 and so become level 0.
        EXPECT_LE(std::abs(level - value * largest / magnitude), 0.5 + 1e-2) << k;
      }
      // Staying within the bound isn't enough: some level must reach it, or the row would lose
      // precision.
      if (!zero) EXPECT_EQ(top, largest);
    }
  }
}

TEST(RowScaledInt8ProductTest, RefusesAnInfinityOrNotANumberInAnyRow) {
  if (widestLanes() == Lanes::one) GTEST_SKIP() << "no AVX2 on this processor";
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()}) {
    // Rows are 40 wide, so 17 lies in row 0 and 119 is the last column of row 2: a check that
    // covers only the first row fails here. NaN needs its own turn because comparisons with it are
    // false, so a running maximum can pass over it.
    for (const std::int64_t at : {0, 17, 3 * 40 - 1}) {  // in a vector step and after the last
      std::vector<float> values(3 * 40, 1.0f);
      values[at] = bad;
      std::vector<std::int16_t> levels(3 * levelStride(40));
      std::vector<float> scales(3);
      EXPECT_THROW(quantizeRows(values.data(), 3, 40, levelStride(40), levels.data(), scales.data()),
                   std::invalid_argument)
          << bad << " at " << at;
    }
  }
}

}  // namespace
}  // namespace platform::detail
