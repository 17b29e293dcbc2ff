// A step's attention products over key tiles and value blocks against the same sums taken
// straight from position-by-position keys and values (one fused multiply-add per term from
// zero, in order), bit for bit on every vector width this processor has: head sizes that
// fill no vector or block, more query rows than a pass takes, positions that end inside a
// tile, and nothing written outside the scores' tiles or the context.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/ml/detail/CacheTileProducts.hpp"
#include "platform/ml/detail/WideVectors.hpp"

namespace platform::detail {
namespace {

// The single-lane path is listed on every processor, so the test is never empty. The eight-lane
// path needs all three features at once, F16C among them because keys and values are stored as
// halves.
std::vector<Lanes> lanesHere() {
  std::vector<Lanes> lanes{Lanes::one};
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c"))
    lanes.push_back(Lanes::eight);
  if (hasWideVectors()) lanes.push_back(Lanes::sixteen);
  return lanes;
}

// Values are rounded to half here, before both the packed copies and the expected sums read them,
// so this rounding can't cause a difference. The generator is taken by reference: each call
// continues its sequence, and the order of calls decides the data.
std::vector<c10::Half> halves(std::int64_t count, std::mt19937& random) {
  std::normal_distribution<float> normal(0.0F, 1.0F);
  std::vector<c10::Half> values(static_cast<std::size_t>(count));
  for (auto& value : values) value = c10::Half(normal(random));
  return values;
}

std::vector<float> floats(std::int64_t count, std::mt19937& random) {
  std::normal_distribution<float> normal(0.0F, 1.0F);
  std::vector<float> values(static_cast<std::size_t>(count));
  for (float& value : values) value = normal(random);
  return values;
}

// Every width is held to one scalar reference computed from the unpacked arrays, so the widths
// also agree with one another.
TEST(CacheTileProductsTest, GivesTheInOrderSumsOfPositionByPositionKeysAndValuesOnEveryWidth) {
  constexpr float kUntouched = -7.0F;
  // `columns` must not exceed `context`: the reference reads `values` at each position below
  // `columns`.
  const struct {
    std::int64_t rows, size, context, columns;
  } cases[] = {
      {1, 1, 16, 1},     {2, 128, 2048, 1990}, {2, 128, 64, 64}, {3, 6, 40, 23},
      {7, 64, 300, 300}, {9, 32, 50, 17},      {5, 40, 33, 33},  {8, 16, 128, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rows << " rows, size " << c.size << ", " << c.columns << " of "
                                      << c.context << " positions");
    std::mt19937 random(3);
    // Position by position, as a step appends them.
    const std::vector<c10::Half> keys = halves(c.context * c.size, random);
    const std::vector<c10::Half> values = halves(c.context * c.size, random);
    const std::vector<float> queries = floats(c.rows * c.size, random);
    const std::vector<float> weights = floats(c.rows * c.columns, random);
    // Rounded up, so a context or head size that ends partway still gets a whole tile or block.
    const std::int64_t tiles = (c.context + kKeyTilePositions - 1) / kKeyTilePositions;
    const std::int64_t blocks = (c.size + kValueBlockWidth - 1) / kValueBlockWidth;
    // The zeros stay wherever no position or dimension falls, so the kernels read defined numbers
    // in the padded lanes.
    std::vector<c10::Half> keyTiles(static_cast<std::size_t>(tiles * kKeyTilePositions * c.size), 0.0F);
    std::vector<c10::Half> valueBlocks(static_cast<std::size_t>(blocks * kValueBlockWidth * c.context), 0.0F);
    for (std::int64_t p = 0; p < c.context; ++p)
      for (std::int64_t d = 0; d < c.size; ++d) {
        const auto at = static_cast<std::size_t>(p * c.size + d);
        // Within a tile, each dimension holds its consecutive positions side by side. With size 6,
        // dimension 2 of the second position in tile 1 lands at (1 * 6 + 2) * kKeyTilePositions +
        // 1.
        keyTiles[static_cast<std::size_t>((p / kKeyTilePositions * c.size + d) * kKeyTilePositions +
                                          p % kKeyTilePositions)] = keys[at];
        // Here the dimensions lie side by side and positions follow one another. A block spans the
        // full context, so the second starts at context * kValueBlockWidth however few columns are
        // used.
        valueBlocks[static_cast<std::size_t>((d / kValueBlockWidth * c.context + p) * kValueBlockWidth +
                                             d % kValueBlockWidth)] = values[at];
      }
    const std::int64_t usedTiles = (c.columns + kKeyTilePositions - 1) / kKeyTilePositions;
    // The five extra floats leave a gap after each row even when all tiles are used, so an overrun
    // shows up instead of landing in the next row.
    const std::int64_t stride = tiles * kKeyTilePositions + 5;
    for (const Lanes lanes : lanesHere()) {
      SCOPED_TRACE(static_cast<int>(lanes));
      // Fresh buffers for each width: results left by the previous one can't pass for this one's.
      std::vector<float> scores(static_cast<std::size_t>(c.rows * stride), kUntouched);
      scoresOverKeyTiles(queries.data(), c.rows, c.size, keyTiles.data(), usedTiles, scores.data(), stride,
                         lanes);
      // One float more than the results need, as a guard behind the last row.
      std::vector<float> context(static_cast<std::size_t>(c.rows * c.size + 1), kUntouched);
      contextOverValueBlocks(weights.data(), c.rows, c.columns, c.columns, valueBlocks.data(), c.context,
                             c.size, context.data(), lanes);
      for (std::int64_t r = 0; r < c.rows; ++r) {
        for (std::int64_t p = 0; p < stride; ++p) {
          const float score = scores[static_cast<std::size_t>(r * stride + p)];
          if (p >= usedTiles * kKeyTilePositions) {
            ASSERT_EQ(score, kUntouched) << "row " << r << " past the tiles at " << p;
            continue;
          }
          // Scores are written for whole tiles, so these slots may hold anything. Positions from
          // `columns` up to the context's end are still checked when a used tile covers them.
          if (p >= c.context) continue;  // the last tile's positions past the context
          float expected = 0.0F;
          for (std::int64_t d = 0; d < c.size; ++d)
            expected = std::fma(queries[static_cast<std::size_t>(r * c.size + d)],
                                static_cast<float>(keys[static_cast<std::size_t>(p * c.size + d)]), expected);
          // Exact equality works only because the reference adds in the same order, dimension by
          // dimension from zero; float sums taken in another order may round differently.
          ASSERT_EQ(score, expected) << "row " << r << " position " << p;
        }
        for (std::int64_t d = 0; d < c.size; ++d) {
          float expected = 0.0F;
          for (std::int64_t p = 0; p < c.columns; ++p)
            expected =
                std::fma(weights[static_cast<std::size_t>(r * c.columns + p)],
                         static_cast<float>(values[static_cast<std::size_t>(p * c.size + d)]), expected);
          // Only the first `columns` positions enter the sum, so a kernel that read further into
          // the block would differ.
          ASSERT_EQ(context[static_cast<std::size_t>(r * c.size + d)], expected)
              << "row " << r << " value " << d;
        }
      }
      EXPECT_EQ(context.back(), kUntouched);
    }
  }
}

}  // namespace
}  // namespace platform::detail
