/*
 * Checks how two overlapping token streams are joined, and the search for the longest common run.
 * The merge looks for a run shared by the end of the prefix and the start of the suffix, keeps the
 * prefix whole and appends what follows the run in the suffix. If no run is long enough, the
 * streams are simply concatenated. Both parts are pure functions over id lists, so the cases are
 * independent.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Rivulet/asr/SequenceMatcher.hpp"
#include "Rivulet/asr/TokenStreamMerge.hpp"

namespace rivulet {
namespace {

using Ids = std::vector<std::int64_t>;

// The table is written in 64-bit ids; this narrows a list so that the same rows also run on 32-bit
// tokens.
template <typename T>
std::vector<T> as(const Ids& ids) {
  return std::vector<T>(ids.begin(), ids.end());
}

TEST(TokenStreamMergeTest, TheSuffixResumesAfterTheLongestRunNearTheSeam) {
  const struct {
    const char* name;
    Ids prefix;
    Ids suffix;
    // Limits both sides. With a window of 4, {9, 9, 1, 2, 3} offers only {9, 9, 1, 2}: the run is
    // 1, 2 and the suffix's 3 is appended again.
    std::size_t window;
    // The shortest run that counts as an overlap; a minimum of 0 still does not make an empty run
    // a match.
    std::size_t minMatch;
    Ids merged;
  } cases[] = {
      {"overlap dropped", {1, 2, 3, 4, 5, 6}, {3, 4, 5, 6, 7, 8}, 32, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"run too short", {1, 2, 3, 4, 5, 6}, {3, 4, 5, 6, 7, 8}, 32, 5, {1, 2, 3, 4, 5, 6, 3, 4, 5, 6, 7, 8}},
      {"prefix kept whole", {1, 2, 3, 4, 9}, {1, 2, 3, 4, 7}, 32, 4, {1, 2, 3, 4, 9, 7}},
      {"suffix before the run dropped", {9, 1, 2, 3, 4, 8}, {7, 1, 2, 3, 4, 5}, 32, 4, {9, 1, 2, 3, 4, 8, 5}},
      {"empty prefix", {}, {7, 8}, 32, 4, {7, 8}},
      {"empty suffix", {7, 8}, {}, 32, 4, {7, 8}},
      {"no window", {1, 2, 3}, {1, 2, 3}, 0, 0, {1, 2, 3, 1, 2, 3}},
      {"one shared id is enough for a minimum of one", {5}, {7, 5, 6}, 32, 1, {5, 6}},
      {"nothing shared", {1, 2}, {3, 4}, 32, 0, {1, 2, 3, 4}},
      {"the longest beats an earlier shorter",
       {1, 2, 9, 4, 5, 6},
       {1, 2, 0, 4, 5, 6, 3},
       32,
       2,
       {1, 2, 9, 4, 5, 6, 3}},
      {"equal runs: the earlier in the tail", {1, 2, 5, 3, 4}, {3, 4, 0, 1, 2, 7}, 32, 2, {1, 2, 5, 3, 4, 7}},
      {"equal runs: the earlier in the head", {1, 2}, {1, 2, 9, 1, 2, 8}, 32, 2, {1, 2, 9, 1, 2, 8}},
      {"only the prefix's last ids take part",
       {1, 2, 3, 4, 8, 9},
       {1, 2, 3, 4, 7},
       2,
       2,
       {1, 2, 3, 4, 8, 9, 1, 2, 3, 4, 7}},
      {"only the suffix's first ids take part", {1, 2, 3}, {9, 9, 1, 2, 3}, 4, 2, {1, 2, 3, 3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        TokenStreamMerge::merge(as<std::int32_t>(c.prefix), as<std::int32_t>(c.suffix), c.window, c.minMatch),
        as<std::int32_t>(c.merged))
        << c.name;
    EXPECT_EQ(TokenStreamMerge::merge(c.prefix, c.suffix, c.window, c.minMatch), c.merged) << c.name;
  }
}

TEST(SequenceMatcherTest, LongestCommonRunNamesItsPlaceOnBothSides) {
  const Ids left{4, 1, 2, 3, 1, 2, 3};
  const Ids right{0, 1, 2, 3, 5};
  // The match holds the left start, the right start and the length. The run 1, 2, 3 occurs twice
  // on the left, and the earlier place wins.
  EXPECT_EQ(SequenceMatcher::findLongestCommonRun<std::int64_t>(left, right), (SequenceMatch{1, 1, 3}));
  // 7 and 8 are both runs of one. The earlier place on the left decides, so 7 is chosen although 8
  // comes first on the right.
  EXPECT_EQ(SequenceMatcher::findLongestCommonRun<std::int64_t>(Ids{7, 8}, Ids{9, 8, 7}),
            (SequenceMatch{0, 2, 1}));
  EXPECT_EQ(SequenceMatcher::findLongestCommonRun<std::int64_t>(Ids{1}, Ids{2}), std::nullopt);
  EXPECT_EQ(SequenceMatcher::findLongestCommonRun<std::int64_t>(Ids{}, right), std::nullopt);
}

}  // namespace
}  // namespace rivulet
