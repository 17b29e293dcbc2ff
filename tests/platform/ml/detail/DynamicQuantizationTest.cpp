/*
 * Checks how a float range becomes a scale and zero point: first against a table of expected
 * values, then on ranges that must throw, then on the largest finite ones. Each test calls
 * `DynamicQuantization::forRange` directly, and the last two try every range with and without the
 * reduced levels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "platform/ml/detail/DynamicQuantization.hpp"

namespace platform::detail {
namespace {

struct RangeCase {
  const char* name;
  float min;
  float max;
  bool reduceRange;
  // Width of the range, once widened to hold 0, over the top level: 127 if reduced, else 255.
  double scale;
  std::int32_t zeroPoint;
};

// The tensor library's own choices for these ranges.
TEST(DynamicQuantizationTest, ChoosesTheTensorLibrarysScaleAndZeroPoint) {
  // For -1 to 3 reduced, 0 lies 1 / (4 / 127) = 31.75 steps above the minimum, which rounds to 32.
  // The tiny range keeps its 1:2 proportions under the raised scale: 127 / 3 rounds to 42.
  const RangeCase cases[] = {
      {"both signs, reduced", -1.0f, 3.0f, true, 4.0 / 127, 32},
      {"both signs, full", -1.0f, 3.0f, false, 4.0 / 255, 64},
      {"positive: widened down to 0", 0.5f, 2.0f, true, 2.0 / 127, 0},
      {"negative: widened up to 0", -4.0f, -1.0f, false, 4.0 / 255, 255},
      {"all zero", 0.0f, 0.0f, true, 0.1, 0},
      {"tiny range: smallest scale", -1e-6f, 2e-6f, true, 6.1e-5, 42},
      {"tiny positive range", 0.0f, 1e-7f, false, 6.1e-5, 0},
      {"zero point from the nearer end", -2.5f, 0.01f, true, 2.51 / 127, 126},
  };
  for (const RangeCase& test : cases) {
    const DynamicQuantization chosen = DynamicQuantization::forRange(test.min, test.max, test.reduceRange);
    // The tolerance is relative because the scales go down to 6.1e-5.
    EXPECT_NEAR(chosen.scale, test.scale, test.scale * 1e-6) << test.name;
    EXPECT_EQ(chosen.zeroPoint, test.zeroPoint) << test.name;
  }
}

// An infinite end would take its zero point from a NaN, outside the levels: the levels less
// that zero point no longer fit their 16 bits.
TEST(DynamicQuantizationTest, RefusesAnEmptyInfiniteOrUnreadableRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN compares false with everything and inf to inf is not reversed, so a plain `min > max`
  // check would let both through.
  const std::pair<float, float> ranges[] = {{2.0f, 1.0f}, {nan, 1.0f},  {0.0f, nan}, {0.0f, inf},
                                            {-1.0f, inf}, {-inf, 1.0f}, {-inf, inf}, {inf, inf}};
  for (const auto& [min, max] : ranges) {
    for (const bool reduceRange : {false, true}) {
      EXPECT_THROW(DynamicQuantization::forRange(min, max, reduceRange), std::invalid_argument)
          << min << " to " << max << (reduceRange ? ", reduced" : "");
    }
  }
}

// The largest finite ranges still give a zero point among the levels.
TEST(DynamicQuantizationTest, TheLargestFiniteRangesKeepTheZeroPointAmongTheLevels) {
  const float big = std::numeric_limits<float>::max();
  // The span of -big to big is twice the largest float, so subtracting in float would give an
  // infinite scale.
  const std::pair<float, float> ranges[] = {{-big, big}, {-big, 1.0f}, {0.0f, big}, {-big, -big}};
  for (const auto& [min, max] : ranges) {
    for (const bool reduceRange : {false, true}) {
      const DynamicQuantization chosen = DynamicQuantization::forRange(min, max, reduceRange);
      EXPECT_GE(chosen.zeroPoint, 0) << min << " to " << max;
      EXPECT_LE(chosen.zeroPoint, reduceRange ? 127 : 255) << min << " to " << max;
      EXPECT_TRUE(std::isfinite(chosen.scale)) << min << " to " << max;
    }
  }
}

}  // namespace
}  // namespace platform::detail
