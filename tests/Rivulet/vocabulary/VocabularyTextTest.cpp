/*
 * Checks the text helpers behind vocabulary matching: normalizing, measuring similarity, carrying
 * capitals over and locating words by byte offset. Similarity and capitalization work on
 * characters, while ranges count UTF-8 bytes and are half-open. Where a position is invalid or
 * ambiguous, the helpers return nullopt rather than a best guess.
 */
#include <gtest/gtest.h>

#include "Rivulet/vocabulary/VocabularyText.hpp"

namespace rivulet {
namespace {

using VocabularyText::ByteRange;

TEST(VocabularyTextTest, NormalizationKeepsWordsAndDropsPunctuation) {
  // Hyphens and straight apostrophes survive, while other punctuation vanishes without leaving a
  // space, so "hello,world" becomes one word. Tabs and newlines separate words, but a carriage
  // return or no-break space is simply dropped and joins its neighbours. Runs of spaces shrink to
  // one and the ends are trimmed.
  const std::pair<std::string, std::string> cases[] = {
      {"Hello,  World!", "hello world"},
      {"U.S.A.", "usa"},
      {"rock & roll", "rock roll"},
      {"hello,world", "helloworld"},
      {"don't-stop", "don't-stop"},
      {"", ""},
      {"!!!", ""},
      {"   ", ""},
      {"a\nb", "a b"},
      {"a\rb", "ab"},
      {"\tCaf\u00e9 \u2019s ", "caf\u00e9 s"},
      {"a\u00a0b", "ab"},
      {"R2-D2", "r2-d2"},
  };
  for (const auto& [text, normalized] : cases)
    EXPECT_EQ(VocabularyText::normalizeForSimilarity(text), normalized) << text;
}

TEST(VocabularyTextTest, SimilarityIsOneMinusEditsOverTheLongerText) {
  // Case is ignored: "flaw" becomes "lawn" in 2 edits over 4 letters, giving 0.5. Two empty texts
  // count as equal, which avoids dividing by a length of zero.
  const struct {
    std::string a, b;
    float similarity;
  } cases[] = {
      {"", "", 1.0f},
      {"abc", "", 0.0f},
      {"Flaw", "lawn", 0.5f},
      {"Kubernetes", "kubernetes", 1.0f},
      {"cooper", "kubernetes", 0.1f},
      {"coopernetties", "kubernetes", 1.0f - 6.0f / 13.0f},
      {"caf\u00e9", "cafe\u0301", 1.0f},  // canonically equal
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(VocabularyText::stringSimilarity(c.a, c.b), c.similarity) << c.a;
}

TEST(VocabularyTextTest, CapitalizationCarriesOnlyTheFirstLetter) {
  // An all-capital original raises just the first letter, and a lower-case one leaves the
  // replacement alone. Upper-casing may lengthen the text, as "ß" turns into "SS".
  const struct {
    std::string original, replacement, result;
  } cases[] = {
      {"Hello", "world", "World"},
      {"hello", "world", "world"},
      {"Hello", "World", "World"},
      {"", "world", "world"},
      {"Hello", "", ""},
      {"COOPER", "kubernetes", "Kubernetes"},
      {"\u00c9cole", "\u00e9cole", "\u00c9cole"},
      {"Stra\u00dfe", "\u00dfx", "SSx"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VocabularyText::preserveCapitalization(c.original, c.replacement), c.result) << c.original;
}

TEST(VocabularyTextTest, SubstringNeedsCharacterBoundaries) {
  const std::string text = "a\u00e9b";  // é is two bytes
  // "é" occupies bytes 1 and 2. A range from 2 starts inside it and one to 2 ends inside it, so
  // both are refused; negative or too large offsets are refused as well, not clamped.
  EXPECT_EQ(VocabularyText::substring(text, 1, 3), "\u00e9");
  EXPECT_EQ(VocabularyText::substring(text, 0, 4), text);
  EXPECT_EQ(VocabularyText::substring(text, 2, 4), std::nullopt);
  EXPECT_EQ(VocabularyText::substring(text, 1, 2), std::nullopt);
  EXPECT_EQ(VocabularyText::substring(text, -1, 2), std::nullopt);
  EXPECT_EQ(VocabularyText::substring(text, 0, 5), std::nullopt);
}

TEST(VocabularyTextTest, LexicalRangeStripsWrappersAndNeedsSafeEnds) {
  // Quotes, commas and full stops are peeled off, even when nested. A bracket or question mark at
  // an end makes the whole word unusable, whereas symbols such as "+", "$" and "€" belong to the
  // word.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"\u00ab\u201chello,\u201d\u00bb", "hello"},
      {"(hello)", std::nullopt},
      {"C++", "C++"},
      {"why?", std::nullopt},
      {"\"quoted\"", "quoted"},
      {"$5", "$5"},
      {"\u20ac", "\u20ac"},
      {"...", std::nullopt},
      {"e-mail.", "e-mail"},
  };
  for (const auto& [word, core] : cases) {
    const auto range = VocabularyText::lexicalRange(word, 0, static_cast<std::int64_t>(word.size()));
    if (!core) {
      EXPECT_EQ(range, std::nullopt) << word;
      continue;
    }
    ASSERT_TRUE(range) << word;
    EXPECT_EQ(word.substr(range->lower, range->upper - range->lower), *core) << word;
  }
}

TEST(VocabularyTextTest, WordsAlignOnlyWhenThePlacementIsUnique) {
  using Ranges = std::vector<std::optional<ByteRange>>;
  EXPECT_EQ(VocabularyText::alignBaseWordsToUTF8Ranges("Hello, \"world\"!", {"Hello,", "\"world\"!"}),
            (Ranges{ByteRange{0, 5}, std::nullopt}));  // "!" ends the second word's core
  // One space separates the words, so the second starts at byte 3 and ends at 8, the length of the
  // text.
  EXPECT_EQ(VocabularyText::alignBaseWordsToUTF8Ranges("Hi there", {"Hi", "there"}),
            (Ranges{ByteRange{0, 2}, ByteRange{3, 8}}));
  // "a" fits at byte 0 and at byte 2, and neither place is preferred.
  EXPECT_EQ(VocabularyText::alignBaseWordsToUTF8Ranges("a a", {"a"}), (Ranges{std::nullopt}));
  // Matching is case-sensitive, and one word that cannot be placed voids the result for all,
  // including "there", which does occur.
  EXPECT_EQ(VocabularyText::alignBaseWordsToUTF8Ranges("hi there", {"Hi", "there"}),
            (Ranges{std::nullopt, std::nullopt}));
  EXPECT_EQ(VocabularyText::alignBaseWordsToUTF8Ranges("hi", {"hi", ""}),
            (Ranges{std::nullopt, std::nullopt}));
  EXPECT_TRUE(VocabularyText::alignBaseWordsToUTF8Ranges("hi", {}).empty());
}

TEST(VocabularyTextTest, PunctuationOnlyWordsCannotMakeTheAlignmentExplode) {
  // Forty "," words can sit on sixty commas in astronomically many ways, none of which works
  // (the "the" before "end" is no word of the list): the search must still end.
  std::vector<std::string> words(40, ",");
  words.push_back("end");
  const std::string text = std::string(60, ',') + " the end";
  const auto ranges = VocabularyText::alignBaseWordsToUTF8Ranges(text, words);
  // A failed alignment still returns one entry per word, so callers can index the result by word.
  ASSERT_EQ(ranges.size(), words.size());
  for (const auto& range : ranges) EXPECT_EQ(range, std::nullopt);
  // Forty commas for forty words and a trailing "!" that no word covers: exactly one placement.
  const auto exact = VocabularyText::alignBaseWordsToUTF8Ranges(std::string(40, ',') + " end!", words);
  // The forty commas fill bytes 0 to 39 and the space is byte 40, so "end" spans 41 to 44.
  EXPECT_EQ(exact.back(), (ByteRange{41, 44}));
}

TEST(VocabularyTextTest, WordBoundaryMarkers) {
  EXPECT_TRUE(VocabularyText::isWordBoundary("\u2581ab"));
  EXPECT_TRUE(VocabularyText::isWordBoundary(" ab"));
  EXPECT_FALSE(VocabularyText::isWordBoundary("ab"));
  // The mark U+2581 is three bytes long in UTF-8 and must go as a whole, whereas the space is a
  // single byte.
  EXPECT_EQ(VocabularyText::stripWordBoundaryPrefix("\u2581ab"), "ab");
  EXPECT_EQ(VocabularyText::stripWordBoundaryPrefix(" ab"), "ab");
  EXPECT_EQ(VocabularyText::stripWordBoundaryPrefix("ab"), "ab");
}

}  // namespace
}  // namespace rivulet
