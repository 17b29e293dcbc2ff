/*
 * Checks the steps that turn alignment weights into word times, one at a time and then together.
 * Time warping gives a path through the token and frame grid, punctuation is merged into
 * neighbouring words, overlong words are shortened, and the results are written into segments as
 * absolute times. Most tests feed a step hand-made words, so a wrong number points at that step.
 * The last one runs the full chain on weights that have no frames.
 */
#include <gtest/gtest.h>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/models/Constants.hpp"
#include "Susurra/seeking/WordTimingAligner.hpp"
#include "tests/Susurra/support/FakeWhisperTokenizer.hpp"

namespace susurra {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

constexpr std::int64_t kT = 50364, kEot = 50257;

// The defaults, one dummy token and probability 0.9, let a case spell out just what it depends on.
WordTiming word(std::string text, float start, float end, std::vector<std::int64_t> tokens = {1},
                float p = 0.9f) {
  return WordTiming{std::move(text), std::move(tokens), start, end, p};
}

TranscriptionSegment segmentOf(float start, float end, std::vector<std::int64_t> tokens) {
  TranscriptionSegment segment;
  segment.start = start;
  segment.end = end;
  segment.tokens = std::move(tokens);
  return segment;
}

TEST(WordTimingAlignerTest, TimeWarpingTiesGoLeftAndThePathRunsCornerToCorner) {
  WordTimingAligner aligner;
  // The second part of the result names the cost that was taken. The first two are taken when
  // strictly smallest, so the tie 1, 1 falls through to 2 even though the third cost is 3.
  EXPECT_EQ(aligner.minCostAndTrace(1, 1, 3, 0).second, 2);
  EXPECT_EQ(aligner.minCostAndTrace(0, 1, 3, 0).second, 0);
  EXPECT_EQ(aligner.minCostAndTrace(2, 1, 3, 0).second, 1);

  MultiArray identity({3, 3}, MultiArrayDataType::float16);
  for (std::int64_t i = 0; i < 3; ++i) identity.setValue({i, i}, 1.0);
  // The path is (0,0), (1,0), (1,1), (2,1), (2,2): it enters a row at the previous row's peak and
  // then moves along to its own. Diagonal steps would have visited three cells.
  const auto path = aligner.dynamicTimeWarping(identity);
  EXPECT_EQ(path.textIndices, (std::vector<std::int64_t>{0, 1, 1, 2, 2}));
  EXPECT_EQ(path.timeIndices, (std::vector<std::int64_t>{0, 0, 1, 1, 2}));
  // One dimension is an error, while a grid with no rows is accepted and has an empty path.
  EXPECT_THROW(aligner.dynamicTimeWarping(MultiArray({3}, MultiArrayDataType::float16)), WhisperError);
  EXPECT_TRUE(
      aligner.dynamicTimeWarping(MultiArray({0, 1500}, MultiArrayDataType::float16)).textIndices.empty());
}

TEST(WordTimingAlignerTest, DurationConstraintsAndSentenceBoundaryTruncation) {
  WordTimingAligner aligner;
  struct Case {
    std::vector<float> durations;
    float median, max;
  };
  // Zero durations are left out: 0.1, 0.3, 0.5, 0.9 remain, and the upper of the middle two, 0.5,
  // is the median. For 1.0 and 2.0 that would be 2.0, which is capped at 0.7. The maximum is twice
  // the median, and with no durations left both are 0.
  for (const auto& tc : {Case{{0.1f, 0.3f, 0.0f, 0.5f, 0.9f}, 0.5f, 1.0f}, Case{{1.0f, 2.0f}, 0.7f, 1.4f},
                         Case{{0.0f}, 0.0f, 0.0f}}) {
    std::vector<WordTiming> words;
    for (const float d : tc.durations) words.push_back(word("x", 1.0f, 1.0f + d));
    const auto [median, max] = aligner.calculateWordDurationConstraints(words);
    EXPECT_FLOAT_EQ(median, tc.median);
    EXPECT_FLOAT_EQ(max, tc.max);
  }
  // Each word lasts 3 seconds against a maximum of 1, so length alone does not decide: a word is
  // cut when it is a sentence mark or follows one.
  const auto truncated = aligner.truncateLongWordsAtSentenceBoundaries(
      {word(" long", 0, 3), word(".", 3, 6), word(" after", 6, 9), word(" other", 9, 12)}, 1.0f);
  EXPECT_FLOAT_EQ(truncated[0].end, 3);    // the first word is never touched
  EXPECT_FLOAT_EQ(truncated[1].end, 4);    // a long mark ends maxDuration after its start
  EXPECT_FLOAT_EQ(truncated[2].start, 8);  // a long word after a mark starts maxDuration before its end
  EXPECT_FLOAT_EQ(truncated[3].start, 9);  // after another word: left alone
}

TEST(WordTimingAlignerTest, PunctuationJoinsItsNeighbours) {
  WordTimingAligner aligner;
  const std::string prepended = Constants::defaultPrependPunctuations();
  const std::string appended = Constants::defaultAppendPunctuations();
  // The joined word keeps the time span and probability of "hello", 1 to 2 and 0.8. The marks on
  // either side add their text and tokens, not their times.
  const auto merged = aligner.mergePunctuations({word(" (", 0, 1, {5}, 0.1f), word("hello", 1, 2, {6}, 0.8f),
                                                 word(",", 2, 3, {7}), word(" world", 3, 4, {8})},
                                                prepended, appended);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].word, " (hello,");
  EXPECT_EQ(merged[0].tokens, (std::vector<std::int64_t>{5, 6, 7}));
  EXPECT_FLOAT_EQ(merged[0].start, 1);
  EXPECT_FLOAT_EQ(merged[0].end, 2);
  EXPECT_FLOAT_EQ(merged[0].probability, 0.8f);
  EXPECT_EQ(merged[1].word, " world");

  // This opening mark has no leading space, unlike " (" above, and neither its text nor its token
  // 5 appears in the result.
  const auto dropped =
      aligner.mergePunctuations({word("\u00BF", 0, 1, {5}), word(" que", 1, 2, {6})}, prepended, appended);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].word, " que");
  EXPECT_EQ(dropped[0].tokens, std::vector<std::int64_t>{6});
  EXPECT_TRUE(aligner.mergePunctuations({}, prepended, appended).empty());
}

TEST(WordTimingAlignerTest, WordTimesAreAbsoluteRoundedAndShapeTheSegments) {
  const test::FakeWhisperTokenizer tokenizer;
  WordTimingAligner aligner;
  const TranscriptionSegment segment = segmentOf(30.0f, 31.0f, {kT, 10, 11, kEot});
  const std::vector<WordTiming> alignment = {
      word("<|0.00|>", 0, 0, {kT}), word(" w10", 0.104f, 0.4f, {10}, 0.876f), word(" w11", 0.4f, 0.9f, {11}),
      word("<|endoftext|>", 0.9f, 0.9f, {kEot})};
  // Seek 480000 is 30 seconds, added to the window's own times: 0.104 becomes 30.104 and rounds to
  // 30.1, and probability 0.876 rounds to 0.88.
  const auto updated =
      aligner.updateSegmentsWithWordTimings({segment}, alignment, 480000, 30.0f, 0.5f, 1.0f, tokenizer);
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

TEST(WordTimingAlignerTest, AFirstWordLongAfterThePreviousSpeechIsShortened) {
  const test::FakeWhisperTokenizer tokenizer;
  WordTimingAligner aligner;
  const TranscriptionSegment segment = segmentOf(5.0f, 8.0f, {10, 11});
  // The previous speech ended at 0.0 and the first word lasts 2 seconds against a maximum of 1.0,
  // so its start moves to 7.0 - 1.0 = 6.0 and its end stays.
  const auto updated = aligner.updateSegmentsWithWordTimings(
      {segment}, {word(" w10", 5.0f, 7.0f, {10}), word(" w11", 7.0f, 7.5f, {11})}, 0, 0.0f, 0.5f, 1.0f,
      tokenizer);
  const auto& words = *updated[0].words;
  EXPECT_FLOAT_EQ(words[0].start, 6.0f);  // its end minus the longest plausible duration
  EXPECT_FLOAT_EQ(updated[0].start, 6.0f);
  EXPECT_FLOAT_EQ(updated[0].end, 7.5f);
}

// Weights without frames have no storage: a one-token window over them gives no timings and
// copies nothing out of it. Weights of several rows but no frames are refused.
TEST(WordTimingAlignerTest, WeightsWithoutFramesGiveNoWordTimings) {
  const test::FakeWhisperTokenizer tokenizer;
  WordTimingAligner aligner;
  TranscriptionSegment segment = segmentOf(0.0f, 1.0f, {10});
  segment.tokenLogProbs = {{{10, -0.5f}}};
  // Takes the segment by reference, so the change to two tokens further down is seen by the second
  // call.
  const auto align = [&](const MultiArray& weights) {
    return aligner.addWordTimestamps({segment}, weights, tokenizer, 0,
                                     Constants::defaultPrependPunctuations(),
                                     Constants::defaultAppendPunctuations(), 0.0f);
  };
  const auto updated = align(MultiArray({0}, MultiArrayDataType::float16));
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0].tokens, segment.tokens);
  EXPECT_TRUE(!updated[0].words || updated[0].words->empty());

  segment.tokens = {10, 11};
  segment.tokenLogProbs = {{{10, -0.5f}}, {{11, -0.1f}}};
  EXPECT_THROW(align(MultiArray({2, 0}, MultiArrayDataType::float16)), WhisperError);
}

}  // namespace
}  // namespace susurra
