#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "Rivulet/vocabulary/spotting/CtcDPAlgorithm.hpp"

namespace rivulet {
namespace {

using CtcDPAlgorithm::Occurrence;

constexpr std::int64_t kBlank = 0;
constexpr std::int64_t kClasses = 10;
constexpr float kSure = -0.01f;  // ln of a probability near 1
constexpr float kNever = -20.0f;

// One frame per entry: the class that is nearly certain there.
CtcLogProbs frames(const std::vector<std::int64_t>& sure) {
  CtcLogProbs table;
  for (const std::int64_t id : sure) {
    std::vector<float> row(kClasses, kNever);
    row[static_cast<std::size_t>(id)] = kSure;
    table.push_back(row);
  }
  return table;
}

float cell(const CtcDPAlgorithm::Tables& tables, std::int64_t row, std::int64_t column) {
  return tables.dp[tables.index(row, column)];
}

TEST(CtcDPAlgorithmTest, ASingleTokenIsFoundWhereItIsSpoken) {
  const CtcLogProbs table = frames({0, 0, 0, 7, 0, 0});
  const auto found = CtcDPAlgorithm::ctcWordSpotMultiple(table, {7}, -1.0f, true, kBlank);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].startFrame, 3);
  EXPECT_EQ(found[0].endFrame, 4);
  EXPECT_NEAR(found[0].score, kSure, 1e-6);
}

TEST(CtcDPAlgorithmTest, RepeatedTokensMustPassThroughABlank) {
  // "5 5" cannot go from one 5 straight to the next: two frames are too few, and over three
  // 5s the middle one is read as a blank, paying the blank's probability there.
  const auto tooShort = CtcDPAlgorithm::fillDPTable(frames({5, 5}), {5, 5}, kBlank);
  EXPECT_EQ(cell(tooShort, 2, 2), CtcDPAlgorithm::kImpossible);
  const auto three = CtcDPAlgorithm::fillDPTable(frames({5, 5, 5}), {5, 5}, kBlank);
  EXPECT_NEAR(cell(three, 3, 2), 2 * kSure + kNever, 1e-4);
  const auto clean = CtcDPAlgorithm::fillDPTable(frames({5, 0, 5}), {5, 5}, kBlank);
  EXPECT_NEAR(cell(clean, 3, 2), 3 * kSure, 1e-4);
  EXPECT_EQ(clean.backtrack[clean.index(3, 2)], 0);
  EXPECT_EQ(clean.lastMatch[clean.index(3, 2)], 3);
  // Different tokens may follow each other directly.
  const auto direct = CtcDPAlgorithm::fillDPTable(frames({5, 6}), {5, 6}, kBlank);
  EXPECT_NEAR(cell(direct, 2, 2), 2 * kSure, 1e-4);
}

TEST(CtcDPAlgorithmTest, AWildcardMatchesAnyFramesForFreeAndIsNotCounted) {
  // 5, anything, anything, 6: the wildcard takes the two middle frames at no cost.
  const CtcLogProbs table = frames({5, 3, 8, 6, 0});
  const auto found = CtcDPAlgorithm::ctcWordSpotMultiple(table, {5, -1, 6}, -1.0f, false, kBlank);
  ASSERT_FALSE(found.empty());
  const Occurrence& best = found.front();
  EXPECT_NEAR(best.score, 2 * kSure / 2, 1e-5);  // divided by the two real tokens, not three
  EXPECT_EQ(best.startFrame, 0);
  EXPECT_EQ(best.endFrame, 4);
  // A keyword of wildcards only keeps its raw score.
  const auto only = CtcDPAlgorithm::fillDPTable(table, {-1}, kBlank);
  EXPECT_EQ(cell(only, 1, 1), 0.0f);
  EXPECT_EQ(CtcDPAlgorithm::nonWildcardCount({5, -1, 6, -1}), 2);
}

// Frames whose classes take the given log-probabilities, the rest kNever.
CtcLogProbs designed(const std::vector<std::map<std::int64_t, float>>& rows) {
  CtcLogProbs table;
  for (const auto& values : rows) {
    std::vector<float> row(kClasses, kNever);
    for (const auto& [id, value] : values) row[static_cast<std::size_t>(id)] = value;
    table.push_back(row);
  }
  return table;
}

TEST(CtcDPAlgorithmTest, TiesPreferStayingThenThePreviousStateThenTheSkip) {
  // After frame 1 the token 3 (entered at frame 1) and the blank after it (the token was
  // entered at frame 0) both score -2.
  const std::map<std::int64_t, float> first{{3, -1.0f}, {0, -1.0f}};
  const std::map<std::int64_t, float> second{{3, -2.0f}, {0, -1.0f}, {4, kNever}};
  // The column takes the symbol on that tie.
  const auto tie = CtcDPAlgorithm::fillDPTable(designed({first, second}), {3}, kBlank);
  EXPECT_EQ(tie.dp[tie.index(2, 1)], -2.0f);
  EXPECT_EQ(tie.backtrack[tie.index(2, 1)], 1);
  EXPECT_EQ(tie.lastMatch[tie.index(2, 1)], 2);
  // Into the blank on frame 2, staying (from frame 0) ties with the token: staying wins.
  const auto stay = CtcDPAlgorithm::fillDPTable(designed({first, second, {{0, 0.0f}}}), {3}, kBlank);
  EXPECT_EQ(stay.dp[stay.index(3, 1)], -2.0f);
  EXPECT_EQ(stay.backtrack[stay.index(3, 1)], 0);
  EXPECT_EQ(stay.lastMatch[stay.index(3, 1)], 1);
  // Into token 4 on frame 2, the blank before it (from frame 0) ties with the skip from
  // token 3 (from frame 1): the previous state wins.
  const auto prev = CtcDPAlgorithm::fillDPTable(designed({first, second, {{4, 0.0f}}}), {3, 4}, kBlank);
  EXPECT_EQ(prev.dp[prev.index(3, 2)], -2.0f);
  EXPECT_EQ(prev.backtrack[prev.index(3, 2)], 0);
  EXPECT_EQ(prev.lastMatch[prev.index(3, 2)], 3);
}

TEST(CtcDPAlgorithmTest, PeaksAndPlateausReportOneOccurrenceEach) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> sure;
    std::vector<std::int64_t> keyword;
    float minScore;
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;  // start, end of each occurrence
  };
  const std::vector<Case> cases{
      {"two separate occurrences", {0, 7, 0, 0, 0, 7, 0}, {7}, -1.0f, {{1, 2}, {5, 6}}},
      // The keyword may begin anywhere for free, so a held token starts afresh on each of
      // its frames: the score stays flat and only the plateau's last row is reported.
      {"a held token", {0, 7, 7, 7, 0, 0}, {7}, -1.0f, {{3, 4}}},
      {"a falling score and a rise at the end", {7, 3, 3}, {7}, -25.0f, {{0, 1}, {2, 3}}},
      {"a threshold above every score", {0, 7, 0}, {7}, 0.0f, {}},
      {"a keyword longer than the table", {7}, {7, 8}, -100.0f, {}},
      {"no keyword", {7}, {}, -100.0f, {}},
      {"no frames", {}, {7}, -100.0f, {}},
  };
  for (const Case& c : cases) {
    const auto found =
        CtcDPAlgorithm::ctcWordSpotMultiple(frames(c.sure), c.keyword, c.minScore, true, kBlank);
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (const Occurrence& o : found) spans.emplace_back(o.startFrame, o.endFrame);
    EXPECT_EQ(spans, c.spans) << c.name;
  }
}

TEST(CtcDPAlgorithmTest, OverlappingOccurrencesMergeKeepingTheBetterStartAndTheLaterEnd) {
  // [7, 8] twice: a weak 7 on frame 1 with 8 on frame 2, then 7 and 8 on frames 3 and 4.
  // The first ends (exclusive) where the second starts, which counts as overlapping.
  CtcLogProbs table = frames({0, 7, 8, 7, 8, 0});
  table[1][7] = -1.0f;
  const auto unmerged = CtcDPAlgorithm::ctcWordSpotMultiple(table, {7, 8}, -10.0f, false, kBlank);
  ASSERT_EQ(unmerged.size(), 2u);
  EXPECT_EQ(unmerged[0].startFrame, 1);
  EXPECT_EQ(unmerged[0].endFrame, 3);
  EXPECT_NEAR(unmerged[0].score, (-1.0f + kSure) / 2, 1e-5);
  EXPECT_EQ(unmerged[1].startFrame, 3);
  EXPECT_EQ(unmerged[1].endFrame, 5);
  const auto merged = CtcDPAlgorithm::ctcWordSpotMultiple(table, {7, 8}, -10.0f, true, kBlank);
  EXPECT_EQ(merged, (std::vector<Occurrence>{{unmerged[1].score, 3, 5}}));
  // The earlier one's start stays when it scores higher.
  table[1][7] = kSure;
  table[3][7] = -1.0f;
  const auto earlierWins = CtcDPAlgorithm::ctcWordSpotMultiple(table, {7, 8}, -10.0f, true, kBlank);
  ASSERT_EQ(earlierWins.size(), 1u);
  EXPECT_EQ(earlierWins[0].startFrame, 1);
  EXPECT_EQ(earlierWins[0].endFrame, 5);
}

TEST(CtcDPAlgorithmTest, OutOfRangeIdsAreUnreachableAndAnOutOfRangeBlankIsFree) {
  const CtcLogProbs table = frames({0, 7, 0});
  EXPECT_TRUE(CtcDPAlgorithm::ctcWordSpotMultiple(table, {42}, -100.0f, true, kBlank).empty());
  // With the blank outside the frame every blank frame costs nothing.
  const auto tables = CtcDPAlgorithm::fillDPTable(table, {7}, 99);
  EXPECT_NEAR(cell(tables, 3, 1), kSure, 1e-6);
}

TEST(CtcDPAlgorithmTest, TheConstrainedSearchClampsItsRangeAndReportsAbsoluteFrames) {
  const CtcLogProbs table = frames({0, 0, 7, 8, 0, 7, 8});
  constexpr float kNegInf = -std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::int64_t start, end;
    float score;
    std::int64_t startFrame, endFrame;
  };
  const std::vector<Case> cases{
      {"the whole table from a negative start", -5, 100, kSure, 2, 4},
      {"a later range", 4, 7, kSure, 5, 7},
      {"a range shorter than the keyword", 3, 4, kNegInf, 3, 3},
      {"an empty range", 5, 5, kNegInf, 5, 5},
  };
  for (const Case& c : cases) {
    const auto best = CtcDPAlgorithm::ctcWordSpotConstrained(table, {7, 8}, c.start, c.end, kBlank);
    if (std::isinf(c.score)) {
      EXPECT_TRUE(std::isinf(best.score) && best.score < 0) << c.name;
    } else {
      EXPECT_NEAR(best.score, c.score, 1e-5) << c.name;
    }
    EXPECT_EQ(best.startFrame, c.startFrame) << c.name;
    EXPECT_EQ(best.endFrame, c.endFrame) << c.name;
  }
  EXPECT_TRUE(std::isinf(CtcDPAlgorithm::ctcWordSpotConstrained(table, {}, 0, 7, kBlank).score));
}

}  // namespace
}  // namespace rivulet
