/*
 * Checks the reductions over half-precision values, the first largest one and the sum of
 * exponentials, against plain loops that take one value at a time. `runs` supplies the inputs for
 * both comparisons, from a single value to a whole vocabulary, with ties, NaNs and infinities
 * among them. Each input goes through the plain and the wide path, which must agree with the
 * reference and with each other. A last test sends every possible half through the sum on its own.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/ml/Float16Reductions.hpp"

namespace {

using platform::Float16;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<Float16> halves(const std::vector<float>& values) {
  std::vector<Float16> result;
  for (const float value : values) result.push_back(Float16::fromFloat(value));
  return result;
}

// Logits of a step: spread like a decoder's, with a few masked tokens.
std::vector<Float16> logits(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> spread(0.0f, 4.0f);
  std::vector<float> values(count);
  for (float& value : values) value = spread(random);
  // Masks index 3 and then each 97th after it: runs of 7 or 17 values get one masked token, the
  // run of 51865 gets 535.
  for (std::size_t i = 3; i < count; i += 97) values[i] = -kInfinity;
  return halves(values);
}

// What the reductions stand for, written out one value at a time.
struct Expected {
  // These defaults are also the answer when no number exceeds minus infinity: a run that is fully
  // masked, or holds only NaNs, gives minus infinity at index 0.
  float value = -kInfinity;
  std::int64_t index = 0;
  bool sawNaN = false;
};

Expected firstLargest(const std::vector<Float16>& values) {
  Expected expected;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const float value = values[i].toFloat();
    // Only a NaN differs from itself.
    if (value != value) {
      expected.sawNaN = true;
    } else if (value > expected.value) {
      // The strict comparison keeps the first of equal values. For {-1, -0.0, 0.0, -3} the answer
      // is -0.0 at index 1, since 0.0 is not greater than -0.0. The NaN flag is carried over, as
      // the whole struct is replaced.
      expected = {value, static_cast<std::int64_t>(i), expected.sawNaN};
    }
  }
  return expected;
}

double sequentialSum(const std::vector<Float16>& values, float shift) {
  double sum = 0;
  // The shift is subtracted in float and only the difference is widened. An infinity less itself
  // is NaN, so a fully masked run, whose shift is minus infinity, sums to NaN.
  for (const Float16 value : values) sum += std::exp(static_cast<double>(value.toFloat() - shift));
  return sum;
}

struct HalfRun {
  std::string name;
  std::vector<Float16> values;
};

std::vector<HalfRun> runs() {
  std::vector<HalfRun> cases{
      {"one value", halves({1.5f})},
      {"under one vector", logits(7, 1)},
      {"a vector and a bit", logits(17, 2)},
      {"a decoder's vocabulary", logits(51865, 3)},
      {"the largest twice, the first wins", halves({1, 9, 3, 9, 9, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9})},
      {"the largest past the first vector",
       halves({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4})},
      {"zeros of both signs", halves({-1, -0.0f, 0.0f, -3})},
      {"a NaN passed over", halves({kNaN, 2, 5, kNaN, 5})},
      {"every token masked", halves({-kInfinity, -kInfinity, -kInfinity})},
      {"nothing but NaNs", halves({kNaN, kNaN})},
      {"an infinity", halves({1, kInfinity, 2})},
  };
  return cases;
}

TEST(Float16ReductionsTest, LargestIsTheFirstLargestNumberOnEveryPath) {
  for (const HalfRun& run : runs()) {
    SCOPED_TRACE(run.name);
    const Expected expected = firstLargest(run.values);
    const auto count = static_cast<std::int64_t>(run.values.size());
    for (const bool wide : {false, true}) {
      const platform::HalfMaximum found = platform::largestHalf(run.values.data(), count, wide);
      // Compared as bits, so that a zero of the wrong sign counts as an error.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(found.value), std::bit_cast<std::uint32_t>(expected.value))
          << "wide " << wide;
      EXPECT_EQ(found.index, expected.index) << "wide " << wide;
      EXPECT_EQ(found.sawNaN, expected.sawNaN) << "wide " << wide;
    }
  }
}

// Both paths give the same bits, and the one-at-a-time sum to double rounding; a NaN or an
// infinity that equals the shift makes the sum NaN, as it does one value at a time.
TEST(Float16ReductionsTest, SumOfExponentialsMatchesTheSequentialSumAndBothPathsAgree) {
  for (const HalfRun& run : runs()) {
    SCOPED_TRACE(run.name);
    const auto count = static_cast<std::int64_t>(run.values.size());
    // With the largest value as the shift, finite values have exponents of at most 0 and so terms
    // of at most 1. The largest itself adds exp(0) = 1, and a masked token adds 0.
    const float shift = platform::largestHalf(run.values.data(), count).value;
    const double plain = platform::sumOfExponentials(run.values.data(), count, shift, false);
    const double wide = platform::sumOfExponentials(run.values.data(), count, shift, true);
    // Bits again: two NaNs never compare equal as numbers, yet the paths must agree on those runs
    // too.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(plain), std::bit_cast<std::uint64_t>(wide));
    const double expected = sequentialSum(run.values, shift);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(plain)) << plain;
    } else {
      // The tolerance grows with the sum, as a vocabulary's worth of additions rounds more than a
      // few do.
      EXPECT_NEAR(plain, expected, expected * 1e-14);
    }
  }
}

// Every half as the single term: the exponential in double within 2 ulp of the C library's,
// infinity above its range and zero (or a few of the smallest denormals) far below it.
TEST(Float16ReductionsTest, ExponentialOfEveryHalfIsWithinTwoUlp) {
  // The counter is wider than 16 bits on purpose: a 16-bit one would wrap from 0xffff to 0, and
  // the loop would not end.
  for (std::uint32_t pattern = 0; pattern <= 0xffffu; ++pattern) {
    const Float16 half{static_cast<std::uint16_t>(pattern)};
    const double expected = std::exp(static_cast<double>(half.toFloat()));
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(std::to_string(pattern) + (wide ? " wide" : " plain"));
      // One value and a shift of 0 reduce the sum to the exponential alone.
      const double found = platform::sumOfExponentials(&half, 1, 0.0f, wide);
      if (std::isnan(expected) || std::isinf(expected)) {
        // Includes finite halves whose exponential exceeds a double: 710 already gives infinity.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(found), std::bit_cast<std::uint64_t>(expected));
      } else if (expected < std::numeric_limits<double>::min()) {
        // Below the smallest normal double, as for -720, the spacing of doubles no longer shrinks
        // with the value, so the tolerance is a fixed number of denormal steps.
        ASSERT_NEAR(found, expected, 4 * std::numeric_limits<double>::denorm_min());
      } else {
        // The distance to the next double above is one ulp of the expected value.
        ASSERT_NEAR(found, expected, 2 * (std::nextafter(expected, kInfinity) - expected));
      }
    }
  }
}

}  // namespace
