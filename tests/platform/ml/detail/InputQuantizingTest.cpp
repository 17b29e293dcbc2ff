/*
 * Checks the range scan and the byte quantizing of float inputs against plain scalar loops kept in
 * the test. Seeded noise goes through both kernels at each runnable vector width, on one and on
 * four threads, and has to match exactly, with no tolerance. A second test puts a single NaN at
 * the start, middle or end of the input and expects it to reach the returned range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/ml/detail/InputQuantizing.hpp"
#include "tests/support/ml/OperatorThreads.hpp"
#include "tests/support/ml/VectorWidths.hpp"

namespace platform::detail {
namespace {

using testing_support::onOperatorThreads;

std::vector<float> noise(std::int64_t count, float offset) {
  // Seeding with the count makes a failing size repeat with the same values on the next run.
  std::mt19937 random(static_cast<unsigned>(count));
  std::normal_distribution<float> normal(offset, 3.0f);
  std::vector<float> values(count);
  for (float& value : values) value = normal(random);
  return values;
}

// Value by value, as the quantizing kernel of the matrix library computes it.
std::uint8_t levelOf(float value, float inverseScale, std::int32_t zeroPoint) {
  const float moved = value * inverseScale + static_cast<float>(zeroPoint);
  // The clamp comes before the cast because converting a float outside the byte's range is
  // undefined. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  return static_cast<std::uint8_t>(std::nearbyint(std::fmin(std::fmax(moved, 0.0f), 255.0f)));
}

// Sizes around a vector, and around and well past a piece spread over the threads; inputs
// beyond the levels on both sides, and halves of a level (rounding ties to even). Every
// vector width the processor has.
TEST(InputQuantizingTest, RangesAndLevelsAreExactOnAnyThreadCountAndWidth) {
  for (const std::int64_t count : {1, 7, 15, 16, 17, 16384, 16385, 3 * 16384 + 5, 188 * 4096}) {
    for (const float offset : {0.0f, -20.0f}) {
      std::vector<float> values = noise(count, offset);
      if (count > 2) values[count / 2] = 0.5f;
      float low = values[0];
      float high = values[0];
      for (const float value : values) {
        low = std::fmin(low, value);
        high = std::fmax(high, value);
      }
      const float inverseScale = 1.0f / 0.05f;
      // With 20 levels per unit, zero point 64 sends 3.0 to 124, while 10.0 reaches 264 and is cut
      // to 255. With 255, -5.0 gives 155 and -20.0 falls to -145, cut to 0.
      const std::int32_t zeroPoint = offset < 0 ? 255 : 64;
      for (const Lanes lanes : testing_support::runnableLanes()) {
        for (const int threads : {1, 4}) {
          const auto range = onOperatorThreads(threads, [&] { return rangeOf(values.data(), count, lanes); });
          const auto where = [&] {
            return std::to_string(count) + " values on " + std::to_string(threads) + " threads, lanes " +
                   std::to_string(static_cast<int>(lanes));
          };
          EXPECT_EQ(range.first, low) << where();
          EXPECT_EQ(range.second, high) << where();
          std::vector<std::uint8_t> levels(count);
          onOperatorThreads(threads, [&] {
            quantize(values.data(), count, inverseScale, zeroPoint, levels.data(), lanes);
            return 0;
          });
          // Mismatches are counted so that a broken kernel reports one failure per combination,
          // not up to 770048.
          std::int64_t wrong = 0;
          for (std::int64_t i = 0; i < count; ++i)
            wrong += levels[i] != levelOf(values[i], inverseScale, zeroPoint);
          EXPECT_EQ(wrong, 0) << where();
        }
      }
    }
  }
}

// std::fmin and std::fmax drop a NaN operand, so a scan built on them alone would return an
// ordinary range here.
TEST(InputQuantizingTest, ANaNAnywhereMakesTheRangeNaN) {
  for (const std::int64_t count : {1, 40, 100000}) {
    for (const std::int64_t where : {std::int64_t{0}, count / 2, count - 1}) {
      std::vector<float> values = noise(count, 0.0f);
      values[where] = std::numeric_limits<float>::quiet_NaN();
      for (const Lanes lanes : testing_support::runnableLanes()) {
        const auto range = onOperatorThreads(4, [&] { return rangeOf(values.data(), count, lanes); });
        EXPECT_TRUE(std::isnan(range.first)) << count << " values, NaN at " << where;
      }
    }
  }
}

}  // namespace
}  // namespace platform::detail
