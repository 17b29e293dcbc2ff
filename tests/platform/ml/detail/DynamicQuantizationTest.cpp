#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/ml/detail/DynamicQuantization.hpp"

namespace platform::detail {
namespace {

struct RangeCase {
  const char* name;
  float min;
  float max;
  bool reduceRange;
  double scale;
  std::int32_t zeroPoint;
};

// The tensor library's own choices for these ranges.
TEST(DynamicQuantizationTest, ChoosesTheTensorLibrarysScaleAndZeroPoint) {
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
    EXPECT_NEAR(chosen.scale, test.scale, test.scale * 1e-6) << test.name;
    EXPECT_EQ(chosen.zeroPoint, test.zeroPoint) << test.name;
  }
}

TEST(DynamicQuantizationTest, RefusesAnEmptyOrUnreadableRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_THROW(DynamicQuantization::forRange(2.0f, 1.0f, true), std::invalid_argument);
  EXPECT_THROW(DynamicQuantization::forRange(nan, 1.0f, false), std::invalid_argument);
  EXPECT_THROW(DynamicQuantization::forRange(0.0f, nan, false), std::invalid_argument);
}

}  // namespace
}  // namespace platform::detail
