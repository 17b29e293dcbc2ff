// The interleaved int8 weights' sums against a plain sum over the rows they came from, on
// every vector width this processor has: shapes that fill no group of outputs or block of
// inputs, a range starting past the first group, and the largest levels and weights, whose
// sums overflow 16 bits many times over.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/ml/detail/InterleavedInt8Rows.hpp"
#include "platform/ml/detail/WideVectors.hpp"

namespace platform::detail {
namespace {

std::vector<Lanes> lanesHere() {
  std::vector<Lanes> lanes{Lanes::one};
  if (__builtin_cpu_supports("avx2")) lanes.push_back(Lanes::eight);
  if (hasWideVectors() && __builtin_cpu_supports("avx512bw")) lanes.push_back(Lanes::sixteen);
  return lanes;
}

TEST(InterleavedInt8RowsTest, GivesEachOutputsExactSumOnEveryWidth) {
  const struct {
    std::int64_t outputs, inputs, first, last;
    bool extreme;
  } cases[] = {
      {1, 1, 0, 1, false},      {3, 31, 0, 3, false},  {5, 33, 4, 5, false},      {67, 100, 8, 67, false},
      {64, 1024, 0, 64, false}, {9, 3072, 0, 9, true}, {130, 257, 64, 130, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.outputs << "x" << c.inputs << " [" << c.first << ", " << c.last
                                      << ")" << (c.extreme ? " extreme" : ""));
    std::mt19937 random(7);
    std::uniform_int_distribution<int> weight(-127, 127), level(-255, 255);
    std::vector<std::int8_t> weights(static_cast<std::size_t>(c.outputs * c.inputs));
    for (auto& w : weights) w = static_cast<std::int8_t>(c.extreme ? -127 : weight(random));
    const InterleavedInt8Rows rows(weights.data(), c.outputs, c.inputs);
    ASSERT_EQ(rows.paddedInputs() % InterleavedInt8Rows::kBlock, 0);
    ASSERT_GE(rows.paddedInputs(), c.inputs);
    std::vector<std::int16_t> centered(static_cast<std::size_t>(rows.paddedInputs()), 0);
    for (std::int64_t k = 0; k < c.inputs; ++k)
      centered[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(c.extreme ? -255 : level(random));
    for (const Lanes lanes : lanesHere()) {
      SCOPED_TRACE(static_cast<int>(lanes));
      std::vector<std::int32_t> sums(static_cast<std::size_t>(c.last - c.first) + 1, -1);
      rows.sums(centered.data(), c.first, c.last, sums.data(), lanes);
      for (std::int64_t o = c.first; o < c.last; ++o) {
        std::int64_t expected = 0;
        for (std::int64_t k = 0; k < c.inputs; ++k)
          expected += static_cast<std::int64_t>(centered[static_cast<std::size_t>(k)]) *
                      weights[static_cast<std::size_t>(o * c.inputs + k)];
        EXPECT_EQ(sums[static_cast<std::size_t>(o - c.first)], expected) << "output " << o;
      }
      EXPECT_EQ(sums.back(), -1);  // nothing written past the range
    }
  }
}

}  // namespace
}  // namespace platform::detail
