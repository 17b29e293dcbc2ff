/*
 * Checks how results of separately transcribed chunks are moved back to their place in the full
 * audio, and how AudioProcessor finds the non-silent ranges. Outcomes and chunks are matched by
 * position, and each chunk's sample offset is applied to the segment seeks and, divided by 16000,
 * to the segment and word times. The result objects themselves are changed, so the tests inspect
 * the ones they passed in.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/vad/AudioChunking.hpp"

namespace susurra {
namespace {

using Results = std::vector<std::shared_ptr<TranscriptionResult>>;

// Builds two adjoining segments: one with a single word, and one of 1 s without words to cover the
// missing optional. The seek of 100 isn't zero, so adding an offset can be told from overwriting
// the value.
std::shared_ptr<TranscriptionResult> resultWithOneSegment(float start, float end) {
  TranscriptionSegment segment;
  segment.seek = 100;
  segment.start = start;
  segment.end = end;
  segment.words = std::vector<WordTiming>{{" a", {1}, start, end, 0.9f}};
  TranscriptionSegment withoutWords;
  withoutWords.start = end;
  withoutWords.end = end + 1;
  return std::make_shared<TranscriptionResult>("a", std::vector{segment, withoutWords}, "en",
                                               TranscriptionTimings{});
}

TEST(AudioChunkingTest, MovesResultsByTheirChunksOffsets) {
  struct Case {
    std::int64_t offset;
    std::int64_t seekShift;
    float timeShift;
  };
  // 480000 / 16000 is 30 s; the offset of a single sample shows that times aren't rounded to whole
  // frames.
  const std::vector<Case> cases = {
      {0, 0, 0.0f}, {480000, 480000, 30.0f}, {8000, 8000, 0.5f}, {1, 1, 1.0f / 16000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    auto result = resultWithOneSegment(1.0f, 2.0f);
    // The chunk's samples stay empty because only its offset is used.
    const auto shifted =
        AudioChunking::updateSeekOffsetsForResults({Results{result}}, {AudioChunk{c.offset, {}}});
    ASSERT_EQ(shifted, Results{result});  // the same object, changed in place
    const auto segments = result->segments();
    EXPECT_EQ(segments[0].seek, 100 + c.seekShift);
    EXPECT_FLOAT_EQ(segments[0].start, 1.0f + c.timeShift);
    EXPECT_FLOAT_EQ(segments[0].end, 2.0f + c.timeShift);
    EXPECT_FLOAT_EQ((*segments[0].words)[0].start, 1.0f + c.timeShift);
    EXPECT_FLOAT_EQ((*segments[0].words)[0].end, 2.0f + c.timeShift);
    // A segment without words must not gain an empty list through the shift.
    EXPECT_FALSE(segments[1].words.has_value());
    EXPECT_FLOAT_EQ(segments[1].start, 2.0f + c.timeShift);
    EXPECT_EQ(result->seekTime(), std::optional<float>(static_cast<float>(c.offset) / 16000.0f));
  }
}

TEST(AudioChunkingTest, LeavesOutFailedEmptyAndChunklessOutcomesKeepingTheOrder) {
  auto first = resultWithOneSegment(0, 1);
  auto second = resultWithOneSegment(0, 1);
  auto third = resultWithOneSegment(0, 1);
  auto extra = resultWithOneSegment(0, 1);
  // A failed or empty outcome still uses up its chunk. third is at index 3 and so gets 48000 /
  // 16000 = 3 s; if the gaps were closed first, it would get the chunk at 16000 and start at 1 s.
  const std::vector<AudioChunking::ChunkOutcome> outcomes = {
      Results{first, second},
      std::make_exception_ptr(std::runtime_error("decoder failed")),
      Results{},
      Results{third},
      Results{extra},  // no chunk belongs to it
  };
  const std::vector<AudioChunk> chunks = {{0, {}}, {16000, {}}, {32000, {}}, {48000, {}}};
  const auto shifted = AudioChunking::updateSeekOffsetsForResults(outcomes, chunks);
  EXPECT_EQ(shifted, (Results{first, second, third}));
  EXPECT_FLOAT_EQ(third->segments()[0].start, 3.0f);
  // With four chunks for five outcomes, the last one is left out of the list and its object stays
  // untouched.
  EXPECT_EQ(extra->seekTime(), std::nullopt);
  EXPECT_FLOAT_EQ(extra->segments()[0].start, 0.0f);
}

TEST(AudioChunkingTest, NonSilentChunksUseTheDefaultDetector) {
  // Builds audio from runs of 1600-sample frames at a constant level. tail adds single loud
  // samples, which makes a last frame shorter than the rest.
  auto audio = [](std::initializer_list<std::pair<int, float>> frames, int tail = 0) {
    std::vector<float> samples;
    for (auto [count, level] : frames) samples.insert(samples.end(), count * 1600, level);
    samples.insert(samples.end(), tail, 0.5f);
    return samples;
  };
  using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;
  // Ranges are start and exclusive end in samples: two silent frames, then three loud ones give
  // 3200 to 8000, and the silent frame after them keeps the next range apart. In the last row the
  // 100 extra samples extend the loud frame's end from 3200 to 3300.
  const std::vector<std::pair<std::vector<float>, Ranges>> cases = {
      {{}, {}},
      {audio({{10, 0.0f}}), {}},
      {audio({{2, 0.0f}, {3, 0.5f}, {1, 0.0f}, {1, 0.5f}}), {{3200, 8000}, {9600, 11200}}},
      // Exactly at the threshold is silence; a short last frame ends at the last sample.
      {audio({{1, 0.02f}, {1, 0.5f}}, 100), {{1600, 3300}}},
  };
  for (const auto& [samples, expected] : cases) {
    SCOPED_TRACE(samples.size());
    EXPECT_EQ(AudioProcessor::calculateNonSilentChunks(samples), expected);
  }
}

}  // namespace
}  // namespace susurra
