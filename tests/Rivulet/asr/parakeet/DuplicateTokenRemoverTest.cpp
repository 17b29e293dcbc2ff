// Removing the token run that overlapping windows decode twice.
#include <gtest/gtest.h>

#include "Rivulet/asr/ASRConfig.hpp"
#include "Rivulet/asr/parakeet/DuplicateTokenRemover.hpp"

namespace rivulet {
namespace {

TEST(DuplicateTokenRemoverTest, DuplicateRunsAcrossWindowsAreRemoved) {
  const DuplicateTokenRemover remover(ASRConfig::defaultConfig().tdtConfig.boundarySearchFrames);
  using Ids = std::vector<std::int64_t>;
  struct Case {
    Ids previous, current;
    std::optional<Ids> previousTimes, currentTimes;
    std::int64_t tolerance;
    Ids rest;
    std::int64_t removed;
  };
  // The end of previous is matched with the start of current: 7, 9 drops two tokens. A run may
  // start later, and everything before its end goes too, so 8, 2, 3 makes three. A lone 7 is not
  // enough, though a lone 7883 is. When times are given they must agree as well: frames 2, 3
  // against 8, 9 keep all tokens at tolerance 0.
  const Case cases[] = {
      {{5, 7, 9}, {7, 9, 11}, std::nullopt, std::nullopt, 0, {11}, 2},
      {{5, 7883}, {7883, 4, 6}, std::nullopt, std::nullopt, 0, {4, 6}, 1},
      {{5, 7, 9}, {7, 9, 11}, Ids{1, 2, 3}, Ids{8, 9, 10}, 0, {7, 9, 11}, 0},
      {{5, 7, 9}, {7, 9, 11}, Ids{1, 2, 3}, Ids{2, 3, 10}, 0, {11}, 2},
      {{1, 2, 3, 4}, {8, 2, 3, 5}, std::nullopt, std::nullopt, 0, {5}, 3},
      {{7}, {7, 8}, std::nullopt, std::nullopt, 0, {7, 8}, 0},
  };
  for (const Case& c : cases) {
    const auto [rest, removed] = remover.removeDuplicateTokenSequence(
        c.previous, c.current, 4, c.previousTimes, c.currentTimes, c.tolerance);
    EXPECT_EQ(rest, c.rest);
    EXPECT_EQ(removed, c.removed);
  }
}

}  // namespace
}  // namespace rivulet
