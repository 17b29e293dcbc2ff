/*
 * Checks the path from token weights and audio to timed text, first the numeric helpers, then
 * piece joining, then the whole. Weights become firing peaks that anchor the pieces, the audio's
 * energy pulls the spans towards speech, and marked pieces are merged into segments. The timing
 * tests share nine weights and, but for one shorter clip, 0.54 s of audio, so their numbers belong
 * together.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/paraformer/ParaformerTimestamps.hpp"

namespace rivulet {
namespace {

using namespace ParaformerTimestamps;

// A frame covers three 20 ms steps, and three thirds add up to one firing: frame 1 covers steps 3
// to 5 and fires at 5.
constexpr float kThird = 1.0f / 3.0f;

// Weights of nine 60 ms frames that fire at upsampled steps 5, 14 and 23 (0.10, 0.28 and
// 0.46 s): three peaks, anchors for two pieces.
const std::vector<float> kAlphas{0, kThird, 0, 0, kThird, 0, 0, kThird, 0};

// Bursts are in seconds, start included and end excluded, and must end by 0.54 s, since the fill
// loop writes without a bounds check.
std::vector<float> audioWithBursts(std::initializer_list<std::pair<double, double>> bursts) {
  std::vector<float> audio(static_cast<std::size_t>(0.54 * 16000), 0.0f);
  for (const auto& [from, to] : bursts)
    for (auto i = static_cast<std::size_t>(from * 16000); i < static_cast<std::size_t>(to * 16000); ++i)
      audio[i] = 0.5f;
  return audio;
}

TEST(ParaformerTimestampsTest, HelpersFollowTheirDefinitions) {
  EXPECT_EQ(cifWoHiddenFireIndices({0.5f, 0.5f, 0.5f, 0.5f}, 0.9999f), (std::vector<std::int64_t>{1, 3}));
  // 2.5 fires at index 0 and leaves 1.5, which fires at index 1 and leaves 0.5.
  EXPECT_EQ(cifWoHiddenFireIndices({2.5f, 0.0f}, 0.9999f), (std::vector<std::int64_t>{0, 1}))
      << "one index per weight; 1.0 is taken off each time";
  EXPECT_TRUE(cifWoHiddenFireIndices({}, 0.9999f).empty());

  // At 10 ms a window has 160 samples. One window alone gives nothing; 330 samples give two values
  // and the last 10 are dropped.
  EXPECT_TRUE(energyEnvelope(std::vector<float>(160, 0.5f), 16000, 0.01).empty());
  EXPECT_EQ(energyEnvelope(std::vector<float>(330, 0.5f), 16000, 0.01), (std::vector<float>{0.5f, 0.5f}));
  std::vector<float> mixed(320, 0.0f);
  std::fill(mixed.begin() + 160, mixed.end(), 0.3f);
  mixed[160] = -0.3f;
  EXPECT_EQ(energyEnvelope(mixed, 16000, 0.01), (std::vector<float>{0.0f, 0.3f}));

  // At the ends the average takes the neighbours that exist: (0 + 3) / 2 = 1.5. Width 1 and the
  // even width 4 leave the input as it is.
  EXPECT_EQ(smooth({0, 3, 0, 3}, 3), (std::vector<float>{1.5f, 1.0f, 2.0f, 1.5f}));
  EXPECT_EQ(smooth({0, 3, 0, 3}, 1), (std::vector<float>{0, 3, 0, 3}));
  EXPECT_EQ(smooth({0, 3, 0, 3}, 4), (std::vector<float>{0, 3, 0, 3}));

  EXPECT_EQ(percentile({}, 0.5), 0.0f);
  EXPECT_EQ(percentile({3, 1, 2}, 0.5), 2.0f);
  // A value from the list is returned, not an interpolated one: 1, not 1.2.
  EXPECT_EQ(percentile({3, 1, 2}, 0.1), 1.0f);
  EXPECT_EQ(percentile({3, 1, 2}, 1.0), 3.0f);
}

TEST(ParaformerTimestampsTest, ContinuedPiecesJoinTheNextOne) {
  // In "empty after the mark" the lone U+2581 is dropped, but "@@" hands its start of 0.1 on to
  // "d".
  const struct {
    const char* name;
    std::vector<TimedPiece> pieces;
    std::vector<TimestampedSegment> segments;
  } cases[] = {
      {"joined word",
       {{"ab@@", 0.1, 0.2}, {"cd", 0.2, 0.3}, {"\u2581ef", 0.4, 0.5}},
       {{0.1, 0.3, "abcd"}, {0.4, 0.5, "ef"}}},
      {"final continuation", {{"x@@", 0.1, 0.2}}, {{0.1, 0.2, "x"}}},
      {"chain", {{"a@@", 0.0, 0.1}, {"\u2581b@@", 0.1, 0.2}, {"c", 0.2, 0.3}}, {{0.0, 0.3, "abc"}}},
      {"empty after the mark", {{"\u2581", 0.0, 0.1}, {"@@", 0.1, 0.2}, {"d", 0.3, 0.4}}, {{0.1, 0.4, "d"}}},
      {"negative start", {{"\u2581\u4f60", -0.1, 0.2}}, {{0.0, 0.2, "\u4f60"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(joinPieces(c.pieces), c.segments) << c.name;
}

TEST(ParaformerTimestampsTest, TokensSnapToTheNearestRunOfSpeech) {
  // Bursts at 0.08-0.14 s and 0.26-0.34 s; smoothing widens each by one 10 ms frame.
  const auto segments = ParaformerTimestamps::segments({"\u2581\u4f60", "\u597d"}, kAlphas,
                                                       audioWithBursts({{0.08, 0.14}, {0.26, 0.34}}));
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].text, "\u4f60");
  // The first burst fills 10 ms frames 8 to 13, widened to 7 to 14; the expected span runs from
  // the time of frame 7 to that of frame 14.
  EXPECT_NEAR(segments[0].startTime, 0.07, 1e-9);
  EXPECT_NEAR(segments[0].endTime, 0.14, 1e-9);
  EXPECT_EQ(segments[1].text, "\u597d");
  EXPECT_NEAR(segments[1].startTime, 0.25, 1e-9);
  EXPECT_NEAR(segments[1].endTime, 0.34, 1e-9);
}

TEST(ParaformerTimestampsTest, SilenceGivesSpansFromPeakToPeak) {
  // Gaps of 0.18 s; the last token lasts until the end of the 0.54 s audio at most.
  const auto timed = timePieces({"a", "b"}, kAlphas, audioWithBursts({}));
  ASSERT_EQ(timed.size(), 2u);
  EXPECT_NEAR(timed[0].start, 0.0, 1e-9);
  // The expected times equal the peak times less the first peak's 0.10 s: 0.28 becomes 0.18, and
  // the end of the audio, 0.54, becomes 0.44.
  EXPECT_NEAR(timed[0].end, 0.18, 1e-6);
  EXPECT_NEAR(timed[1].start, 0.18, 1e-6);
  EXPECT_NEAR(timed[1].end, 0.44, 1e-6);
  // The same with no envelope at all.
  const auto brief = timePieces({"a", "b"}, kAlphas, std::vector<float>(160, 0.5f));
  ASSERT_EQ(brief.size(), 2u);
  EXPECT_LE(brief[1].end, 0.01) << "never past the end of the audio";
}

TEST(ParaformerTimestampsTest, NoPiecesOrTooFewPeaksGiveNothing) {
  EXPECT_TRUE(segments({}, kAlphas, audioWithBursts({})).empty());
  EXPECT_TRUE(segments({"a"}, {}, audioWithBursts({})).empty()) << "the tail alone makes no peak";
}

}  // namespace
}  // namespace rivulet
