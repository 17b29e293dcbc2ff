#include <gtest/gtest.h>

#include <numeric>

#include "Rivulet/asr/streaming/StreamingAsrUtils.hpp"

namespace rivulet {
namespace {

std::vector<float> ramp(std::size_t count) {
  std::vector<float> samples(count);
  std::iota(samples.begin(), samples.end(), 1.0f);
  return samples;
}

TEST(StreamingAsrUtilsTest, RemainingAudioIsDecodedWholeWithOnlyTheLastChunkPadded) {
  const struct {
    std::size_t buffered;
    std::vector<std::size_t> realSamplesPerChunk;
  } cases[] = {
      {0, {}},
      {100, {100}},
      {2560, {2560}},
      {3000, {2560, 440}},  // nothing past the first chunk is dropped
      {5200, {2560, 2560, 80}},
  };
  for (const auto& row : cases) {
    std::vector<float> buffer = ramp(row.buffered);
    std::vector<std::vector<float>> chunks;
    const bool processed = StreamingAsrUtils::processRemainingAudio(
        buffer, 2560, [&](std::span<const float> chunk) { chunks.emplace_back(chunk.begin(), chunk.end()); });
    EXPECT_EQ(processed, row.buffered > 0);
    EXPECT_TRUE(buffer.empty());
    ASSERT_EQ(chunks.size(), row.realSamplesPerChunk.size()) << row.buffered;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      ASSERT_EQ(chunks[i].size(), 2560u);
      for (std::size_t s = 0; s < 2560; ++s) {
        const float expected = s < row.realSamplesPerChunk[i] ? static_cast<float>(offset + s + 1) : 0.0f;
        ASSERT_EQ(chunks[i][s], expected) << "chunk " << i << " sample " << s;
      }
      offset += row.realSamplesPerChunk[i];
    }
  }
}

TEST(StreamingAsrUtilsTest, AFailingChunkStaysAtTheFrontOfTheBuffer) {
  std::vector<float> buffer = ramp(3000);
  int calls = 0;
  EXPECT_THROW(StreamingAsrUtils::processRemainingAudio(buffer, 2560,
                                                        [&](std::span<const float>) {
                                                          if (++calls == 2)
                                                            throw std::runtime_error("model failed");
                                                        }),
               std::runtime_error);
  ASSERT_EQ(buffer.size(), 2560u);
  EXPECT_EQ(buffer.front(), 2561.0f);
  EXPECT_EQ(buffer[439], 3000.0f);
  EXPECT_EQ(buffer[440], 0.0f);
}

TEST(StreamingAsrUtilsTest, ResetEmptiesTheSharedState) {
  std::vector<float> audio{1, 2};
  std::vector<std::int64_t> ids{3};
  std::int64_t chunks = 4;
  StreamingAsrUtils::resetSharedState(audio, ids, chunks);
  EXPECT_TRUE(audio.empty());
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(chunks, 0);
}

}  // namespace
}  // namespace rivulet
