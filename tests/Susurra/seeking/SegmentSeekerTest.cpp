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

DecodingResult decoded(std::vector<std::int64_t> tokens) {
  DecodingResult result;
  for (const auto token : tokens) result.tokenLogProbs.push_back({{token, -0.1f}});
  result.tokens = std::move(tokens);
  result.avgLogProb = -0.1f;
  result.temperature = 0.2f;
  result.compressionRatio = 1.5f;
  return result;
}

struct SeekCase {
  const char* name;
  std::vector<std::int64_t> tokens;
  std::int64_t currentSeek;
  std::int64_t nextSeek;
  // (first token index, end index, start s, end s) per segment
  std::vector<std::tuple<std::size_t, std::size_t, float, float>> segments;
};

TEST(SegmentSeekerTest, CutsAtTimestampPairsAndResumesAtTheLastCompleteTimestamp) {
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
  result.avgLogProb = -1.0f;
  const auto silent =
      seeker.findSeekPointAndSegments(result, options, 0, 1000, 5000, 16000, kT, kEot, tokenizer);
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

WordTiming word(std::string text, float start, float end, std::vector<std::int64_t> tokens = {1},
                float p = 0.9f) {
  return WordTiming{std::move(text), std::move(tokens), start, end, p};
}

TEST(SegmentSeekerWordsTest, TimeWarpingTiesGoLeftAndThePathRunsCornerToCorner) {
  SegmentSeeker seeker;
  EXPECT_EQ(seeker.minCostAndTrace(1, 1, 3, 0).second, 2);
  EXPECT_EQ(seeker.minCostAndTrace(0, 1, 3, 0).second, 0);
  EXPECT_EQ(seeker.minCostAndTrace(2, 1, 3, 0).second, 1);

  MultiArray identity({3, 3}, MultiArrayDataType::float16);
  for (std::int64_t i = 0; i < 3; ++i) identity.setValue({i, i}, 1.0);
  const auto path = seeker.dynamicTimeWarping(identity);
  EXPECT_EQ(path.textIndices, (std::vector<std::int64_t>{0, 1, 1, 2, 2}));
  EXPECT_EQ(path.timeIndices, (std::vector<std::int64_t>{0, 0, 1, 1, 2}));
  EXPECT_THROW(seeker.dynamicTimeWarping(MultiArray({3}, MultiArrayDataType::float16)), WhisperError);
  EXPECT_TRUE(
      seeker.dynamicTimeWarping(MultiArray({0, 1500}, MultiArrayDataType::float16)).textIndices.empty());
}

TEST(SegmentSeekerWordsTest, DurationConstraintsAndSentenceBoundaryTruncation) {
  SegmentSeeker seeker;
  struct Case {
    std::vector<float> durations;
    float median, max;
  };
  for (const auto& tc : {Case{{0.1f, 0.3f, 0.0f, 0.5f, 0.9f}, 0.5f, 1.0f}, Case{{1.0f, 2.0f}, 0.7f, 1.4f},
                         Case{{0.0f}, 0.0f, 0.0f}}) {
    std::vector<WordTiming> words;
    for (const float d : tc.durations) words.push_back(word("x", 1.0f, 1.0f + d));
    const auto [median, max] = seeker.calculateWordDurationConstraints(words);
    EXPECT_FLOAT_EQ(median, tc.median);
    EXPECT_FLOAT_EQ(max, tc.max);
  }
  const auto truncated = seeker.truncateLongWordsAtSentenceBoundaries(
      {word(" long", 0, 3), word(".", 3, 6), word(" after", 6, 9), word(" other", 9, 12)}, 1.0f);
  EXPECT_FLOAT_EQ(truncated[0].end, 3);    // the first word is never touched
  EXPECT_FLOAT_EQ(truncated[1].end, 4);    // a long mark ends maxDuration after its start
  EXPECT_FLOAT_EQ(truncated[2].start, 8);  // a long word after a mark starts maxDuration before its end
  EXPECT_FLOAT_EQ(truncated[3].start, 9);  // after another word: left alone
}

TEST(SegmentSeekerWordsTest, PunctuationJoinsItsNeighbours) {
  SegmentSeeker seeker;
  const std::string prepended = Constants::defaultPrependPunctuations();
  const std::string appended = Constants::defaultAppendPunctuations();
  const auto merged = seeker.mergePunctuations({word(" (", 0, 1, {5}, 0.1f), word("hello", 1, 2, {6}, 0.8f),
                                                word(",", 2, 3, {7}), word(" world", 3, 4, {8})},
                                               prepended, appended);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].word, " (hello,");
  EXPECT_EQ(merged[0].tokens, (std::vector<std::int64_t>{5, 6, 7}));
  EXPECT_FLOAT_EQ(merged[0].start, 1);
  EXPECT_FLOAT_EQ(merged[0].end, 2);
  EXPECT_FLOAT_EQ(merged[0].probability, 0.8f);
  EXPECT_EQ(merged[1].word, " world");

  const auto dropped =
      seeker.mergePunctuations({word("\u00BF", 0, 1, {5}), word(" que", 1, 2, {6})}, prepended, appended);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].word, " que");
  EXPECT_EQ(dropped[0].tokens, std::vector<std::int64_t>{6});
  EXPECT_TRUE(seeker.mergePunctuations({}, prepended, appended).empty());
}

TEST(SegmentSeekerWordsTest, WordTimesAreAbsoluteRoundedAndShapeTheSegments) {
  const test::FakeWhisperTokenizer tokenizer;
  SegmentSeeker seeker;
  TranscriptionSegment segment;
  segment.start = 30.0f;
  segment.end = 31.0f;
  segment.tokens = {kT, 10, 11, kEot};
  const std::vector<WordTiming> alignment = {
      word("<|0.00|>", 0, 0, {kT}), word(" w10", 0.104f, 0.4f, {10}, 0.876f), word(" w11", 0.4f, 0.9f, {11}),
      word("<|endoftext|>", 0.9f, 0.9f, {kEot})};
  const auto updated =
      seeker.updateSegmentsWithWordTimings({segment}, alignment, 480000, 30.0f, 0.5f, 1.0f, tokenizer);
  ASSERT_EQ(updated.size(), 1u);
  ASSERT_TRUE(updated[0].words);
  const auto& words = *updated[0].words;
  ASSERT_EQ(words.size(), 2u);  // the special-only timing is skipped
  EXPECT_FLOAT_EQ(words[0].start, 30.1f);
  EXPECT_FLOAT_EQ(words[0].end, 30.4f);
  EXPECT_FLOAT_EQ(words[0].probability, 0.88f);
  EXPECT_FLOAT_EQ(updated[0].start, 30.1f);  // the segment starts at its first word
  EXPECT_FLOAT_EQ(updated[0].end, 30.9f);    // and ends at its last
}

TEST(SegmentSeekerWordsTest, AFirstWordLongAfterThePreviousSpeechIsShortened) {
  const test::FakeWhisperTokenizer tokenizer;
  SegmentSeeker seeker;
  TranscriptionSegment segment;
  segment.start = 5.0f;
  segment.end = 8.0f;
  segment.tokens = {10, 11};
  const auto updated = seeker.updateSegmentsWithWordTimings(
      {segment}, {word(" w10", 5.0f, 7.0f, {10}), word(" w11", 7.0f, 7.5f, {11})}, 0, 0.0f, 0.5f, 1.0f,
      tokenizer);
  const auto& words = *updated[0].words;
  EXPECT_FLOAT_EQ(words[0].start, 6.0f);  // its end minus the longest plausible duration
  EXPECT_FLOAT_EQ(updated[0].start, 6.0f);
  EXPECT_FLOAT_EQ(updated[0].end, 7.5f);
}

TEST(SegmentSeekerWordsTest, AddWordTimestampsAlignsOneHotRowsToWords) {
  test::FakeWhisperTokenizer tokenizer;
  SegmentSeeker seeker;
  // Two segments of one window; row r of the weights is hot at frame hot[r].
  TranscriptionSegment first;
  first.start = 0;
  first.end = 1.0f;
  first.tokens = {kT, 10, 11, kT + 50};
  first.tokenLogProbs = {{{kT, 0}}, {{10, -0.5f}}, {{11, -0.1f}}, {{kT + 50, 0}}};
  TranscriptionSegment second = first;
  second.start = 1.0f;
  second.end = 2.0f;
  second.tokens = {kT + 50, 12, kT + 100, kEot};
  second.tokenLogProbs = {{{kT + 50, 0}}, {{12, -0.2f}}, {{kT + 100, 0}}, {{kEot, 0}}};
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
  EXPECT_THROW(seeker.addWordTimestamps({first}, MultiArray(), tokenizer, 0, 0, "", "", 0, DecodingOptions(),
                                        TranscriptionTimings()),
               std::exception);
}

}  // namespace
}  // namespace susurra
