/*
 * Checks how decoder tokens are grouped into timed words, and how the token ranges of several
 * words combine into one. A word takes its start from its first token and its end from its last.
 * Its half-open token range is kept only while its tokens are consecutive, and a span of words has
 * a range only if the ranges of its words meet exactly.
 */
#include <gtest/gtest.h>

#include "Rivulet/vocabulary/RescorerWordTiming.hpp"

namespace rivulet {
namespace {

TokenTiming token(const std::string& text, double start, double end) { return {text, 0, start, end, 1.0f}; }

struct Expected {
  std::string word;
  double start, end;
  std::optional<IndexRange> range;
};

void expectWords(const std::vector<TokenTiming>& tokens, const std::vector<Expected>& expected) {
  const auto words = buildRescorerWordTimings(tokens);
  // Stops here on a wrong count, because the loop reads both lists by the same index.
  ASSERT_EQ(words.size(), expected.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i].word, expected[i].word);
    EXPECT_EQ(words[i].startTime, expected[i].start) << expected[i].word;
    EXPECT_EQ(words[i].endTime, expected[i].end) << expected[i].word;
    EXPECT_EQ(words[i].tokenRange, expected[i].range) << expected[i].word;
  }
}

TEST(RescorerWordTimingTest, TokensGroupIntoWordsAtBoundaryMarks) {
  expectWords({}, {});
  expectWords({token("", 0, 1), token("<blank>", 1, 2), token("<pad>", 2, 3)}, {});
  // A leading space opens a word just as the mark does, so " etes" splits off, while the comma has
  // neither and joins "Kubern".
  expectWords({token("\u2581Kub", 0, 1), token("ern", 1, 2), token(",", 2, 3), token(" etes", 3, 4)},
              {{"Kubern,", 0, 3, IndexRange{0, 3}}, {"etes", 3, 4, IndexRange{3, 4}}});
  // A skipped token inside a word leaves it without a token range.
  expectWords({token("\u2581ab", 0, 1), token("<blank>", 1, 2), token("cd", 2, 3)},
              {{"abcd", 0, 3, std::nullopt}});
  expectWords({token("\u2581ab", 0, 1), token("cd", 1, 2)}, {{"abcd", 0, 2, IndexRange{0, 2}}});
  // A lone marker opens an empty word: the next token starts it.
  expectWords({token("\u2581", 0, 1), token("ab", 1, 2)}, {{"ab", 1, 2, IndexRange{1, 2}}});
  // A mark followed by blanks adds no word. Behind a mark, "<unk>" is kept as text, and
  // punctuation can form a word by itself.
  expectWords({token("\u2581  ", 0, 1), token("\u2581<unk>", 1, 2), token("\u2581.", 2, 3)},
              {{"<unk>", 1, 2, IndexRange{1, 2}}, {".", 2, 3, IndexRange{2, 3}}});
}

TEST(RescorerWordTimingTest, SpanTokenRangesMustJoin) {
  std::vector<RescorerWordTiming> words(7);
  // Words 0 to 3 stay without a range. Ranges {0, 2} and {2, 3} meet at 2 and join into {0, 3};
  // skipping word 5 leaves 2 against 3, so there is no result.
  words[4].tokenRange = IndexRange{0, 2};
  words[5].tokenRange = IndexRange{2, 3};
  words[6].tokenRange = IndexRange{3, 4};
  EXPECT_EQ(tokenRangeOfSpan({4, 5}, words), (IndexRange{0, 3}));
  EXPECT_EQ(tokenRangeOfSpan({4, 5, 6}, words), (IndexRange{0, 4}));
  EXPECT_EQ(tokenRangeOfSpan({4, 6}, words), std::nullopt);
  EXPECT_EQ(tokenRangeOfSpan({}, words), std::nullopt);
  // Index 7 lies past the seven words and gives no range instead of an out-of-bounds read.
  EXPECT_EQ(tokenRangeOfSpan({6, 7}, words), std::nullopt);
  EXPECT_EQ(tokenRangeOfSpan({3, 4}, words), std::nullopt);
  words[6].tokenRange = IndexRange{4, 5};
  EXPECT_EQ(tokenRangeOfSpan({5, 6}, words), std::nullopt);
}

}  // namespace
}  // namespace rivulet
