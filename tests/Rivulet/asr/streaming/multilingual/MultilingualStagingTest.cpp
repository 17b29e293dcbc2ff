/*
 * Pins the array helpers that stage mel frames, encoder steps and decoder output for the
 * multilingual models. Inputs come from `numbered`, whose values tell their own row and column,
 * and `padded` repeats them with gaps between the rows. Running both layouts through a helper
 * shows whether it follows the strides or assumes dense memory.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/streaming/multilingual/detail/MultilingualStaging.hpp"

namespace rivulet {
namespace {

// [1, bins, frames] with element (0, i, j) = 1000 i + j + offset.
platform::MultiArray numbered(std::int64_t bins, std::int64_t frames, float offset = 0) {
  platform::MultiArray array({1, bins, frames}, platform::MultiArrayDataType::float32);
  for (std::int64_t i = 0; i < bins; ++i)
    for (std::int64_t j = 0; j < frames; ++j) array.setValue({0, i, j}, 1000.0 * i + j + offset);
  return array;
}

// The same values behind padded rows: every row of the third dimension is 3 elements longer.
platform::MultiArray padded(const platform::MultiArray& dense) {
  const auto& shape = dense.shape();
  // The three spare elements of each row stay 0 and are never written. With 112 columns, element
  // (0, 1, 0) lies at offset 115, where dense code would look at 112. The view takes ownership
  // through its deleter.
  auto* storage = new float[shape[1] * (shape[2] + 3)]();
  platform::MultiArray view(storage, shape, platform::MultiArrayDataType::float32,
                            {shape[1] * (shape[2] + 3), shape[2] + 3, 1},
                            [](void* data) { delete[] static_cast<float*>(data); });
  for (std::int64_t i = 0; i < shape[1]; ++i)
    for (std::int64_t j = 0; j < shape[2]; ++j) view.setValue({0, i, j}, dense.value({0, i, j}));
  return view;
}

TEST(MultilingualStagingTest, TheMelCacheGoesInFrontFromColumnZeroAndTheChunkFromTheCacheColumn) {
  struct Case {
    std::optional<std::int64_t> cacheFrames;
    std::int64_t chunkFrames;
  };
  // In order: no cache, a full one, a short one, a chunk that leaves columns free and one that is
  // too long, of which only 112 of 130 columns fit behind the cache.
  for (const Case& c : std::vector<Case>{{std::nullopt, 112}, {9, 112}, {5, 112}, {9, 100}, {9, 130}}) {
    std::optional<platform::MultiArray> cache;
    if (c.cacheFrames) cache = numbered(4, *c.cacheFrames, 0.5f);
    const platform::MultiArray chunk = numbered(4, c.chunkFrames);
    for (const bool strided : {false, true}) {
      const platform::MultiArray input =
          detail::prependMelCache(cache, strided ? padded(chunk) : chunk, 121, 4, 9);
      ASSERT_EQ(input.shape(), (std::vector<std::int64_t>{1, 4, 121}));
      for (std::int64_t i = 0; i < 4; ++i)
        for (std::int64_t column = 0; column < 121; ++column) {
          double expected = 0;
          // The half marks values that came from the cache, so they cannot be mistaken for chunk
          // values.
          if (column < c.cacheFrames.value_or(0)) expected = 1000.0 * i + column + 0.5;
          // The chunk starts at column 9 however short the cache is: with 5 cached frames columns
          // 5 to 8 stay 0, and a chunk of 100 leaves columns 109 to 120 at 0.
          if (column >= 9 && column - 9 < c.chunkFrames) expected = 1000.0 * i + column - 9;
          ASSERT_EQ(input.value({0, i, column}), expected) << c.chunkFrames << " " << column;
        }
    }
  }
}

TEST(MultilingualStagingTest, FramesAndStepsAreCutThroughTheSourceStrides) {
  const platform::MultiArray mel = numbered(4, 112);
  const platform::MultiArray cache = detail::extractMelCache(padded(mel), 4, 9);
  ASSERT_EQ(cache.shape(), (std::vector<std::int64_t>{1, 4, 9}));
  // The cache is the tail of the mel: the last 9 of 112 columns are 103 to 111.
  EXPECT_EQ(cache.value({0, 3, 0}), 3103);
  EXPECT_EQ(cache.value({0, 3, 8}), 3111);
  // A mel shorter than the cache is returned at its own length, without padding.
  EXPECT_EQ(detail::extractMelCache(numbered(4, 5), 4, 9).shape(), (std::vector<std::int64_t>{1, 4, 5}));

  const platform::MultiArray encoded = numbered(16, 14);
  for (const bool strided : {false, true}) {
    const platform::MultiArray source = strided ? padded(encoded) : encoded;
    const platform::MultiArray step = detail::extractEncoderStep(source, 3);
    platform::MultiArray buffer({1, 16, 1}, platform::MultiArrayDataType::float32);
    // Writes into an array the caller already holds and must give the same values as the
    // allocating `extractEncoderStep`.
    detail::fillEncoderStep(buffer, source, 3);
    EXPECT_EQ(step.shape(), (std::vector<std::int64_t>{1, 16, 1}));
    for (std::int64_t i = 0; i < 16; ++i) {
      EXPECT_EQ(step.value(i), 1000.0 * i + 3);
      EXPECT_EQ(buffer.value(i), 1000.0 * i + 3);
    }
  }
  const platform::MultiArray proj = numbered(14, 6);  // [1, T, W]
  platform::MultiArray row({1, 1, 6}, platform::MultiArrayDataType::float32);
  // Time is the second dimension here, so step 3 is a whole row, 3000 to 3005, not a column.
  detail::fillEncoderProjStep(row, padded(proj), 3);
  EXPECT_EQ(detail::extractEncoderProjStep(proj, 3).shape(), (std::vector<std::int64_t>{1, 1, 6}));
  for (std::int64_t i = 0; i < 6; ++i) EXPECT_EQ(row.value(i), 3000.0 + i);
  // Keeps the first of the two columns: the last element is 7000, not 7001.
  const platform::MultiArray slice = detail::sliceDecoderOutput(numbered(8, 2));
  EXPECT_EQ(slice.shape(), (std::vector<std::int64_t>{1, 8, 1}));
  EXPECT_EQ(slice.value(7), 7000);
  // 14 frames allow steps 0 to 13.
  EXPECT_THROW(detail::extractEncoderStep(encoded, 14), std::invalid_argument);
}

}  // namespace
}  // namespace rivulet
