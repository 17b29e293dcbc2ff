/*
 * Checks how a decoded window is cut into segments, where the next window starts, and how
 * alignment weights give words their times. The expected numbers rest on two units: timestamp
 * token kT + n means n * 0.02 seconds, and a second is 16000 samples, so one timestamp step is 320
 * samples. Decoded results are built by hand and a fake tokenizer turns token 10 into " w10", so
 * no model is needed. Segment times are absolute, with the window's own offset added.
 */
#include <gtest/gtest.h>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/models/Constants.hpp"
#include "Susurra/seeking/SegmentSeeker.hpp"
#include "tests/Susurra/support/FakeWhisperTokenizer.hpp"

namespace susurra {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

constexpr std::int64_t kT = 50364, kEot = 50257;
constexpr std::int64_t a = 10, b = 11, c = 12;

// Gives each token its own log-probability entry, because a segment takes the same index range
// from both lists. The loop has to run before the move empties tokens.
DecodingResult decoded(std::vector<std::int64_t> tokens) {
  DecodingResult result;
  for (const auto token : tokens) result.tokenLogProbs.push_back({{token, -0.1f}});
  result.tokens = std::move(tokens);
  result.avgLogProb = -0.1f;
  result.temperature = 0.2f;
  result.compressionRatio = 1.5f;
  return result;
}

// One decoded window and what must come of it. Seeks are in samples, and the index ranges are half
// open.
struct SeekCase {
  const char* name;
  std::vector<std::int64_t> tokens;
  std::int64_t currentSeek;
  std::int64_t nextSeek;
  // (first token index, end index, start s, end s) per segment
  std::vector<std::tuple<std::size_t, std::size_t, float, float>> segments;
};

// Without a pair the whole window is consumed. Seek 160000 is 10 seconds, so kT + 336 ends the
// segment at 10 + 6.72 = 16.72, and the next seek is 160000 + 480000 = 640000.
TEST(SegmentSeekerTest, CutsAtTimestampPairsAndResumesAtTheLastCompleteTimestamp) {
  // In the first case the two kT + 100 tokens are split: one closes [0, 4), the other opens [4,
  // 7), and the next seek is 200 * 320 = 64000. In the second, the text after the pair gets no
  // segment and is decoded again from 100 * 320 = 32000.
  const std::vector<SeekCase> cases = {
      {"worked example: single timestamp ending",
       {kT, a, b, kT + 100, kT + 100, c, kT + 200, kEot},
       0,
       64000,
       {{0, 4, 0.0f, 2.0f}, {4, 7, 2.0f, 4.0f}}},
      {"text after the last pair is left to the next window",
       {kT, a, kT + 100, kT + 100, b, kEot},
       0,
       32000,
       {{0, 3, 0.0f, 2.0f}}},
      {"ending on a pair resumes at that timestamp",
       {kT, a, kT + 100, kT + 100, b, kT + 150, kT + 150, kEot},
       0,
       48000,
       {{0, 3, 0.0f, 2.0f}, {3, 6, 2.0f, 3.0f}}},
      {"text, text, end after a pair takes a last segment and a whole window",
       {kT, a, kT + 100, kT + 100, b, c, kEot},
       0,
       480000,
       {{0, 3, 0.0f, 2.0f}, {3, 7, 2.0f, 2.0f}}},
      {"no pair: one segment to the last timestamp",
       {kT, a, b, kT + 336, kEot},
       160000,
       640000,
       {{0, 5, 10.0f, 16.72f}}},
      {"no timestamp: one segment over the window", {a, b, kEot}, 480000, 960000, {{0, 3, 30.0f, 60.0f}}},
  };
  const test::FakeWhisperTokenizer tokenizer;
  SegmentSeeker seeker;
  DecodingOptions options;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    const auto result = decoded(tc.tokens);
    // Segment ids count up from the 7 passed here, and 480000 samples make a window of 30 seconds.
    const auto [next, segments] = seeker.findSeekPointAndSegments(result, options, 7, tc.currentSeek, 480000,
                                                                  16000, kT, kEot, tokenizer);
    EXPECT_EQ(next, tc.nextSeek);
    ASSERT_TRUE(segments);
    ASSERT_EQ(segments->size(), tc.segments.size());
    for (std::size_t i = 0; i < segments->size(); ++i) {
      const auto& [from, to, start, end] = tc.segments[i];
      const auto& segment = (*segments)[i];
      EXPECT_EQ(segment.id, 7 + static_cast<std::int64_t>(i));
      EXPECT_EQ(segment.seek, tc.currentSeek);
      EXPECT_FLOAT_EQ(segment.start, start);
      EXPECT_FLOAT_EQ(segment.end, end);
      EXPECT_EQ(segment.tokens, std::vector<std::int64_t>(tc.tokens.begin() + from, tc.tokens.begin() + to));
      EXPECT_EQ(segment.tokenLogProbs.size(), to - from);
      EXPECT_EQ(segment.temperature, 0.2f);
      EXPECT_EQ(segment.compressionRatio, 1.5f);
      EXPECT_FALSE(segment.words);
    }
  }
}

TEST(SegmentSeekerTest, SilentWindowsAreSkippedUnlessTheTextIsConfident) {
  const test::FakeWhisperTokenizer tokenizer;
  SegmentSeeker seeker;
  DecodingOptions options;  // noSpeechThreshold 0.6, logProbThreshold -1
  auto result = decoded({kT, a, kT + 50, kEot});
  result.noSpeechProb = 0.9f;
  // Exactly at the threshold, which does not yet count as confident: the average has to be above
  // -1 to save the window.
  result.avgLogProb = -1.0f;
  const auto silent =
      seeker.findSeekPointAndSegments(result, options, 0, 1000, 5000, 16000, kT, kEot, tokenizer);
  // The whole window is passed over, 1000 + 5000 = 6000, and the segment list is absent rather
  // than empty.
  EXPECT_EQ(silent.first, 6000);
  EXPECT_FALSE(silent.second);
  result.avgLogProb = -0.5f;
  EXPECT_TRUE(
      seeker.findSeekPointAndSegments(result, options, 0, 1000, 5000, 16000, kT, kEot, tokenizer).second);
}

TEST(SegmentSeekerTest, SegmentTextsKeepOrSkipSpecialTokens) {
  const test::FakeWhisperTokenizer tokenizer;
  SegmentSeeker seeker;
  DecodingOptions options;
  // A lone timestamp after the text makes no pair, so one segment holds all four tokens and its
  // text shows what the option removes.
  const auto result = decoded({kT, a, kT + 50, kEot});
  EXPECT_EQ(seeker.findSeekPointAndSegments(result, options, 0, 0, 480000, 16000, kT, kEot, tokenizer)
                .second->at(0)
                .text,
            "<|0.00|> w10<|1.00|><|endoftext|>");
  options.skipSpecialTokens = true;
  EXPECT_EQ(seeker.findSeekPointAndSegments(result, options, 0, 0, 480000, 16000, kT, kEot, tokenizer)
                .second->at(0)
                .text,
            " w10");
}

TEST(SegmentSeekerWordsTest, AddWordTimestampsAlignsOneHotRowsToWords) {
  test::FakeWhisperTokenizer tokenizer;
  SegmentSeeker seeker;
  // Two segments of one window; row r of the weights is hot at frame hot[r].
  TranscriptionSegment first;
  first.start = 0;
  first.end = 1.0f;
  first.tokens = {kT, 10, 11, kT + 50};
  // One entry per token, in token order; the word's probability is taken from here.
  first.tokenLogProbs = {{{kT, 0}}, {{10, -0.5f}}, {{11, -0.1f}}, {{kT + 50, 0}}};
  TranscriptionSegment second = first;
  second.start = 1.0f;
  second.end = 2.0f;
  second.tokens = {kT + 50, 12, kT + 100, kEot};
  second.tokenLogProbs = {{{kT + 50, 0}}, {{12, -0.2f}}, {{kT + 100, 0}}, {{kEot, 0}}};
  // The eight rows are the tokens of both segments in order, four each. A frame is 0.02 seconds,
  // so the peaks at 10, 30 and 70 end the three words at 0.2, 0.6 and 1.4.
  const std::vector<std::int64_t> hot = {0, 10, 30, 50, 50, 70, 100, 100};
  MultiArray weights({10, 120}, MultiArrayDataType::float16);  // spare rows are never read
  for (std::size_t r = 0; r < hot.size(); ++r) weights.setValue({static_cast<std::int64_t>(r), hot[r]}, 1.0);

  const auto segments = seeker.addWordTimestamps(
      {first, second}, weights, tokenizer, 0, 480000, Constants::defaultPrependPunctuations(),
      Constants::defaultAppendPunctuations(), 0.0f, DecodingOptions(), TranscriptionTimings());
  ASSERT_TRUE(segments);
  ASSERT_EQ(segments->size(), 2u);
  const auto& words0 = *(*segments)[0].words;
  const auto& words1 = *(*segments)[1].words;
  // Timestamp and end-of-text rows take part in the path but give no words, which leaves two words
  // here and one in the second segment.
  ASSERT_EQ(words0.size(), 2u);
  ASSERT_EQ(words1.size(), 1u);
  EXPECT_EQ(words0[0].word, " w10");
  EXPECT_EQ(words1[0].word, " w12");
  // Ties go left, so the path enters a token's row at the frame of the previous token's
  // peak: each word runs from the peak before it to its own peak.
  EXPECT_FLOAT_EQ(words0[0].start, 0.0f);
  EXPECT_FLOAT_EQ(words0[0].end, 0.2f);
  EXPECT_FLOAT_EQ(words0[1].start, 0.2f);
  EXPECT_FLOAT_EQ(words0[1].end, 0.6f);
  EXPECT_FLOAT_EQ(words1[0].start, 1.0f);
  EXPECT_FLOAT_EQ(words1[0].end, 1.4f);
  EXPECT_FLOAT_EQ(words0[0].probability, 0.61f);  // e^-0.5 rounded
  EXPECT_FLOAT_EQ((*segments)[0].end, 0.6f);      // segments shrink to their words
  EXPECT_FLOAT_EQ((*segments)[1].start, 1.0f);
  EXPECT_FLOAT_EQ((*segments)[1].end, 1.4f);
  // Four tokens cannot be aligned to an empty array, and the failure has to arrive as an
  // exception.
  EXPECT_THROW(seeker.addWordTimestamps({first}, MultiArray(), tokenizer, 0, 0, "", "", 0, DecodingOptions(),
                                        TranscriptionTimings()),
               std::exception);
}

}  // namespace
}  // namespace susurra
