#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Rivulet/vocabulary/spotting/CtcLogProbWindows.hpp"

namespace rivulet {
namespace {

namespace windows = CtcLogProbWindows;
using windows::CtcLogProbResult;

// Rows of two classes whose first entry is the row's number, so rows can be told apart.
CtcLogProbs numberedRows(std::int64_t count, float first = 0) {
  CtcLogProbs rows;
  for (std::int64_t k = 0; k < count; ++k) rows.push_back({first + static_cast<float>(k), -1.0f});
  return rows;
}

CtcLogProbResult window(CtcLogProbs rows, double frameDuration) {
  const auto count = static_cast<std::int64_t>(rows.size());
  return {std::move(rows), frameDuration, count, 0};
}

TEST(CtcLogProbWindowsTest, LogSoftmaxNormalizesAndScalesByTheTemperature) {
  const std::vector<float> logits{1.0f, 2.0f, 3.0f};
  const auto out = windows::logSoftmax(logits);
  float total = 0;
  for (const float v : out) total += std::exp(v);
  EXPECT_NEAR(total, 1.0f, 1e-6);
  EXPECT_NEAR(out[2] - out[1], 1.0f, 1e-6);
  EXPECT_NEAR(windows::logSoftmax(logits, 2.0f)[2] - windows::logSoftmax(logits, 2.0f)[1], 0.5f, 1e-6);
  EXPECT_TRUE(windows::logSoftmax({}).empty());
  // The blank bias comes off the blank's entry only, without normalizing again.
  const auto biased = windows::applyLogSoftmax({logits, {}}, 0, 1.0f, 0.5f);
  EXPECT_NEAR(biased[0][0], out[0] - 0.5f, 1e-6);
  EXPECT_EQ(biased[0][2], out[2]);
  EXPECT_TRUE(biased[1].empty());
}

TEST(CtcLogProbWindowsTest, TrimmingKeepsTheFramesOfTheRealAudio) {
  struct Case {
    std::int64_t rows, realSamples, kept;
  };
  // 188 frames a window: 1276.6 samples each.
  const std::vector<Case> cases{
      {188, 240000, 188},                    // a full window stays whole
      {188, 300000, 188}, {188, 16000, 13},  // ceil(16000 / 1276.6)
      {188, 1, 1},                           // one real sample keeps one frame
      {188, 0, 1},        {0, 1000, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(windows::trimLogProbs(numberedRows(c.rows), c.realSamples).size(),
              static_cast<std::size_t>(c.kept))
        << c.rows << " rows, " << c.realSamples << " samples";
}

TEST(CtcLogProbWindowsTest, WindowsStepBy208000SamplesAndTheLastReachesTheEnd) {
  using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;
  EXPECT_EQ(windows::windowRanges(0), Ranges{});
  EXPECT_EQ(windows::windowRanges(240000), (Ranges{{0, 240000}}));
  EXPECT_EQ(windows::windowRanges(240001), (Ranges{{0, 240000}, {208000, 240001}}));
  EXPECT_EQ(windows::windowRanges(960000),
            (Ranges{{0, 240000}, {208000, 448000}, {416000, 656000}, {624000, 864000}, {832000, 960000}}));
}

TEST(CtcLogProbWindowsTest, OverlappingFramesAreAveragedAsProbabilities) {
  // 0.5 s frames: the 2 s overlap is 4 frames.
  const auto ranges = windows::windowRanges(300000);
  const auto merged = windows::mergeWindows(
      {window(numberedRows(10, 0), 0.5), window(numberedRows(6, 100), 0.5)}, ranges, 300000, 1);
  ASSERT_EQ(merged.totalFrames, 12);
  EXPECT_EQ(merged.frameDuration, 0.5);
  EXPECT_EQ(merged.audioSamplesUsed, 300000);
  EXPECT_EQ(merged.logProbs[5][0], 5.0f);
  // Row 6 with the second window's row 0: ln((e^6 + e^100) / 2); the second class stays -1.
  EXPECT_NEAR(merged.logProbs[6][0], 100.0f - std::log(2.0f), 1e-4);
  EXPECT_NEAR(merged.logProbs[6][1], -1.0f, 1e-6);
  EXPECT_NEAR(merged.logProbs[9][0], 103.0f - std::log(2.0f), 1e-4);
  EXPECT_EQ(merged.logProbs[10][0], 104.0f);
  EXPECT_EQ(merged.logProbs[11][0], 105.0f);
}

TEST(CtcLogProbWindowsTest, ShortLaterWindowsAndImpossibleValuesMergeWithoutAppending) {
  constexpr float kNegInf = -std::numeric_limits<float>::infinity();
  const auto ranges = windows::windowRanges(300000);
  CtcLogProbs later{{kNegInf, -2.0f, 7.0f}, {3.0f, kNegInf}};
  const auto merged =
      windows::mergeWindows({window(numberedRows(10), 0.5), window(later, 0.5)}, ranges, 300000, 1);
  // Two rows, fewer than the overlap: both averaged into the last two rows, nothing appended,
  // and a merged row takes the shorter length.
  ASSERT_EQ(merged.totalFrames, 10);
  EXPECT_NEAR(merged.logProbs[8][0], 8.0f - std::log(2.0f), 1e-5);
  EXPECT_EQ(merged.logProbs[8].size(), 2u);
  EXPECT_NEAR(merged.logProbs[9][1], -1.0f - std::log(2.0f), 1e-5);
  // Both impossible stays impossible.
  const auto impossible = windows::mergeWindows(
      {window({{kNegInf, 0.0f}}, 0.5), window({{kNegInf, 0.0f}}, 0.5)}, ranges, 300000, 1);
  EXPECT_EQ(impossible.logProbs[0][0], kNegInf);
}

TEST(CtcLogProbWindowsTest, AFirstWindowWithoutFramesKeepsTheLaterWindowsInPlace) {
  // 0.5 s frames; the second window starts at 13 s (208000 samples), 26 frames in.
  const auto ranges = windows::windowRanges(300000);
  const auto merged =
      windows::mergeWindows({window({}, 0), window(numberedRows(6, 100), 0.5)}, ranges, 300000, 1);
  ASSERT_EQ(merged.totalFrames, 32);
  EXPECT_EQ(merged.frameDuration, 0.5);
  EXPECT_EQ(merged.logProbs[25][1], 0.0f);  // silence, certain of the blank
  EXPECT_EQ(merged.logProbs[25][0], -std::numeric_limits<float>::infinity());
  EXPECT_EQ(merged.logProbs[26][0], 100.0f);
  EXPECT_EQ(merged.logProbs[31][0], 105.0f);
  // A later window without frames adds nothing; no frames at all is the empty result.
  EXPECT_EQ(
      windows::mergeWindows({window(numberedRows(3), 0.5), window({}, 0)}, ranges, 300000, 1).totalFrames, 3);
  const auto none = windows::mergeWindows({window({}, 0), window({}, 0)}, ranges, 300000, 1);
  EXPECT_TRUE(none.logProbs.empty());
  EXPECT_EQ(none.frameDuration, 0);
}

}  // namespace
}  // namespace rivulet
