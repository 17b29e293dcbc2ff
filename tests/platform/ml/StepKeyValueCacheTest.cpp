// A step's attention over the half-precision cache against softmax attention in double on
// the same half-rounded keys and values: grouped query heads reading their own key-value
// head, the first and the last position of the context, positions seeded from a prefill's
// cache attending as appended ones, and a later append leaving earlier positions alone.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/ml/Float16.hpp"
#include "platform/ml/StepKeyValueCache.hpp"
#include "platform/ml/StepThreads.hpp"
#include "tests/support/ml/NormalValues.hpp"

namespace platform {
namespace {

// Passes a value through half precision as the cache's storage does. Without it the reference
// would differ by up to about 5e-4 of a value, more than the 1e-4 the comparison allows.
float rounded(float value) { return Float16::fromFloat(value).toFloat(); }

// keys and values: positions × keyValueHeads × headSize, as appended.
std::vector<float> reference(const StepAttentionShape& s, const std::vector<float>& queries,
                             const std::vector<float>& keys, const std::vector<float>& values,
                             std::int64_t position) {
  std::vector<float> context(static_cast<std::size_t>(s.heads * s.headSize));
  // Consecutive query heads share a key-value head: with 14 heads over 2, the group is 7, so heads
  // 0 to 6 read head 0 and heads 7 to 13 read head 1.
  const std::int64_t group = s.heads / s.keyValueHeads;
  for (std::int64_t head = 0; head < s.heads; ++head) {
    const std::int64_t kv = head / group;
    std::vector<double> scores(static_cast<std::size_t>(position + 1));
    double largest = -1e300;
    // The position attends to itself as well as to those before it, so there are position + 1
    // scores and its own key must already be present.
    for (std::int64_t t = 0; t <= position; ++t) {
      double dot = 0;
      for (std::int64_t d = 0; d < s.headSize; ++d)
        dot += static_cast<double>(queries[static_cast<std::size_t>(head * s.headSize + d)]) *
               rounded(keys[static_cast<std::size_t>((t * s.keyValueHeads + kv) * s.headSize + d)]);
      scores[static_cast<std::size_t>(t)] = dot / std::sqrt(static_cast<double>(s.headSize));
      largest = std::max(largest, scores[static_cast<std::size_t>(t)]);
    }
    double total = 0;
    // Subtracting the largest score first makes the biggest exponential exactly 1, so none
    // overflows and the total can't be zero.
    for (double& score : scores) total += score = std::exp(score - largest);
    for (std::int64_t d = 0; d < s.headSize; ++d) {
      double sum = 0;
      for (std::int64_t t = 0; t <= position; ++t)
        sum += scores[static_cast<std::size_t>(t)] / total *
               rounded(values[static_cast<std::size_t>((t * s.keyValueHeads + kv) * s.headSize + d)]);
      // Sums stay in double until here, so the reference adds a single float rounding of its own.
      context[static_cast<std::size_t>(head * s.headSize + d)] = static_cast<float>(sum);
    }
  }
  return context;
}

using testing_support::normalValues;

// Replays a decoding run: seeds the first positions, then appends and attends one position at a
// time, comparing each result with the reference. Since every step reads the earlier positions
// again, an append that disturbed one of them would show at that step or later.
TEST(StepKeyValueCacheTest, AttendsAsSoftmaxAttentionOverTheAppendedPositions) {
  // Shapes read layers, heads, key-value heads, head size, context. The 300-position case fills
  // its context of 300 exactly.
  const struct {
    const char* name;
    StepAttentionShape shape;
    std::int64_t positions;
    std::int64_t seeded;  // the first positions come from a prefill's cache
  } cases[] = {
      {"one head, one position", {2, 1, 1, 2, 8}, 1, 0},
      {"two queries per head, odd head size", {2, 4, 2, 6, 40}, 23, 0},
      {"seven queries per head, to the context's last position", {1, 14, 2, 64, 300}, 300, 0},
      {"one key-value head for all", {1, 8, 1, 32, 64}, 50, 0},
      {"seeded, then appended", {2, 4, 2, 16, 128}, 128, 100},
      {"all seeded but the last", {1, 4, 4, 8, 32}, 32, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StepAttentionShape& s = c.shape;
    // Reseeded for each case, so a case draws the same numbers whatever runs before it.
    std::mt19937 random(4);
    const std::int64_t perPosition = s.keyValueHeads * s.headSize;
    StepKeyValueCache cache(s);
    std::vector<std::vector<float>> keys(static_cast<std::size_t>(s.layers)), values(keys.size());
    for (std::int64_t layer = 0; layer < s.layers; ++layer) {
      keys[static_cast<std::size_t>(layer)] = normalValues(c.positions * perPosition, random);
      values[static_cast<std::size_t>(layer)] = normalValues(c.positions * perPosition, random);
      // The prefill's layout: heads × context × head size.
      std::vector<float> prefillKeys(static_cast<std::size_t>(perPosition * s.context), 99.0F);
      // Slots from c.seeded onward keep the 99 filler, which would pull the result far off if
      // attention read a seeded slot that no append had replaced.
      std::vector<float> prefillValues = prefillKeys;
      for (std::int64_t t = 0; t < c.seeded; ++t)
        for (std::int64_t h = 0; h < s.keyValueHeads; ++h)
          for (std::int64_t d = 0; d < s.headSize; ++d) {
            const auto from = static_cast<std::size_t>((t * s.keyValueHeads + h) * s.headSize + d);
            // Moves from position-first to head-first order. With 2 key-value heads of size 16 and
            // a context of 128, position 5 of head 1 goes from (5 * 2 + 1) * 16 = 176 to (1 * 128
            // + 5) * 16 = 2128.
            const auto to = static_cast<std::size_t>((h * s.context + t) * s.headSize + d);
            prefillKeys[to] = keys[static_cast<std::size_t>(layer)][from];
            prefillValues[to] = values[static_cast<std::size_t>(layer)][from];
          }
      // Also called with a count of 0 in the unseeded cases, where the buffers hold nothing but
      // filler.
      cache.seed(layer, prefillKeys.data(), prefillValues.data(), c.seeded);
    }
    const StepThreads threads(3);
    for (std::int64_t position = c.seeded; position < c.positions; ++position) {
      for (std::int64_t layer = 0; layer < s.layers; ++layer) {
        const auto& k = keys[static_cast<std::size_t>(layer)];
        const auto& v = values[static_cast<std::size_t>(layer)];
        // Must come before attend, which includes this position's own key and value.
        cache.append(layer, position, k.data() + position * perPosition, v.data() + position * perPosition);
        const std::vector<float> queries = normalValues(s.heads * s.headSize, random);
        std::vector<float> context(queries.size());
        cache.attend(layer, queries.data(), position, context.data());
        // Takes the keys and values of the whole run but reads them no further than position.
        const std::vector<float> expected = reference(s, queries, k, v, position);
        for (std::size_t i = 0; i < expected.size(); ++i)
          ASSERT_NEAR(context[i], expected[i], 1e-4)
              << "layer " << layer << " position " << position << " value " << i;
      }
    }
  }
}

TEST(StepKeyValueCacheTest, RefusesHeadsThatDoNotShareTheKeyValueHeadsEvenly) {
  // In turn: 6 heads that 4 key-value heads can't divide, no layers, and a context of 0.
  const StepAttentionShape shapes[] = {{1, 6, 4, 8, 16}, {0, 4, 2, 8, 16}, {1, 4, 2, 8, 0}};
  // The braces matter: with parentheses the statement would declare a new variable named shape
  // instead of building a cache from this one.
  for (const auto& shape : shapes) EXPECT_THROW(StepKeyValueCache{shape}, std::invalid_argument);
}

}  // namespace
}  // namespace platform
