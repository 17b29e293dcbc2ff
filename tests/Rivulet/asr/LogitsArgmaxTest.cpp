/*
 * Pins down how the best-scoring index is picked from model scores, for one vector and for each
 * frame of a batch. The same cases run through a span, dense float32 and float16 arrays and a
 * strided array, so the different ways of reading must agree. Ties go to the lowest index and NaN
 * never wins. The later tests cover frame counts, padded frames and the arrays that are refused.
 */
#include <gtest/gtest.h>

#include <limits>
#include <span>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/LogitsArgmax.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

// Builds a [1, frames, ids] array by writing the values in row order through a flat index. There
// must be at least one frame, and each needs the length of the first, which sets the last
// dimension.
MultiArray logits(const std::vector<std::vector<float>>& frames, MultiArrayDataType type) {
  MultiArray array({1, static_cast<std::int64_t>(frames.size()), static_cast<std::int64_t>(frames[0].size())},
                   type);
  std::int64_t i = 0;
  for (const auto& frame : frames)
    for (const float value : frame) array.setValue(i++, value);
  return array;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Index 0 stands unless some value is strictly above this one. That is why {NaN, kLowest,
// -infinity} gives 0, although index 1 holds the only finite number.
constexpr float kLowest = std::numeric_limits<float>::lowest();

// Every reading of a score vector picks the same index: a span, a dense float32 or
// float16 array, and a float32 array read through strides.
TEST(LogitsArgmaxTest, TiesKeepTheLowestIndexAndNaNNeverWins) {
  const struct {
    const char* name;
    std::vector<float> values;
    std::int64_t best;
  } cases[] = {
      {"a single largest", {0.5f, 3.0f, -1.0f}, 1},
      {"a tie keeps the earlier", {1.0f, 3.0f, 3.0f, 2.0f}, 1},
      {"all equal", {2.0f, 2.0f, 2.0f}, 0},
      {"a leading NaN loses", {kNaN, 1.0f, 1.0f}, 1},
      {"an inner NaN loses", {1.0f, kNaN, 0.5f}, 0},
      {"all NaN", {kNaN, kNaN}, 0},
      {"empty", {}, 0},
      {"infinities tie", {-1.0f, kInf, kInf}, 1},
      {"negative infinity never moves the start", {-kInf, -kInf, -kInf}, 0},
      {"a finite value after negative infinity", {-kInf, kNaN, -3.0f}, 2},
      {"nothing above the lowest finite float", {kNaN, kLowest, -kInf}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LogitsArgmax::argmax(std::span<const float>(c.values)), c.best) << c.name;
    // The empty case is checked through the span only.
    if (c.values.empty()) continue;
    const auto count = static_cast<std::int64_t>(c.values.size());
    for (const auto type : {MultiArrayDataType::float32, MultiArrayDataType::float16}) {
      MultiArray dense({1, count}, type);
      for (std::int64_t i = 0; i < count; ++i) dense.setValue(i, c.values[i]);
      EXPECT_EQ(LogitsArgmax::argmax(dense), c.best) << c.name;
    }
    // Every second value of the storage, the others a decoy that would win.
    std::vector<float> storage(static_cast<std::size_t>(2 * count), 1e30f);
    for (std::int64_t i = 0; i < count; ++i) storage[2 * i] = c.values[i];
    // Stride 2 maps index i to storage[2 * i]. Ignoring it would read {2, 2, 2} as 2, 1e30, 2 and
    // answer 1 instead of 0.
    const MultiArray strided(storage.data(), {count}, MultiArrayDataType::float32, {2});
    EXPECT_EQ(LogitsArgmax::argmax(strided), c.best) << c.name;
  }
}

TEST(LogitsArgmaxTest, EachFramesBestIdWithTheLowestOnTies) {
  const std::vector<std::vector<float>> frames{{0.1f, 0.9f, 0.2f}, {0.5f, 0.5f, 0.1f}, {-3.0f, -2.0f, -1.0f}};
  for (const auto type : {MultiArrayDataType::float32, MultiArrayDataType::float16}) {
    const auto array = logits(frames, type);
    EXPECT_EQ(LogitsArgmax::argmaxPerFrame(array, 3), (std::vector<std::int64_t>{1, 0, 2}));
    // Fewer frames than the array holds may be asked for: one reads just the first, and zero gives
    // an empty result, not an error.
    EXPECT_EQ(LogitsArgmax::argmaxPerFrame(array, 1), (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(LogitsArgmax::argmaxPerFrame(array, 0).empty());
  }
  // A NaN opening a frame does not take it.
  const auto withNaN = logits({{kNaN, 0.2f, 0.7f}, {0.3f, kNaN, 0.1f}}, MultiArrayDataType::float32);
  EXPECT_EQ(LogitsArgmax::argmaxPerFrame(withNaN, 2), (std::vector<std::int64_t>{2, 0}));
}

TEST(LogitsArgmaxTest, FramesFollowTheSecondStride) {
  // Two frames of two ids, each frame padded to four values.
  std::vector<float> storage{0.0f, 1.0f, 9.0f, 9.0f, 1.0f, 0.0f, 9.0f, 9.0f};
  // Id v of frame f lies at 4 * f + v. Frame 0 reads 0 and 1, so id 1 wins; frame 1 starts at
  // storage[4], reads 1 and 0, and gives id 0.
  const MultiArray padded(storage.data(), {1, 2, 2}, MultiArrayDataType::float32, {8, 4, 1});
  EXPECT_EQ(LogitsArgmax::argmaxPerFrame(padded, 2), (std::vector<std::int64_t>{1, 0}));
}

// Each case breaks one condition: three dimensions, at least as many frames as requested, a
// non-empty vocabulary, floating-point scores and a count that is not negative.
TEST(LogitsArgmaxTest, ArraysThatCannotGiveTheFramesAreRefused) {
  const struct {
    const char* name;
    MultiArray array;
    std::int64_t frames;
  } cases[] = {
      {"two dimensions", MultiArray({2, 3}, MultiArrayDataType::float32), 1},
      {"fewer frames", MultiArray({1, 2, 3}, MultiArrayDataType::float32), 3},
      {"no vocabulary", MultiArray({1, 2, 0}, MultiArrayDataType::float32), 1},
      {"integers", MultiArray({1, 2, 3}, MultiArrayDataType::int32), 1},
      {"negative count", MultiArray({1, 2, 3}, MultiArrayDataType::float32), -1},
  };
  for (const auto& c : cases)
    EXPECT_THROW(LogitsArgmax::argmaxPerFrame(c.array, c.frames), ASRError) << c.name;
}

}  // namespace
}  // namespace rivulet
