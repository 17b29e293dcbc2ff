/*
 * Checks that words are counted as runs between white space, including white space outside ASCII.
 */
#include <gtest/gtest.h>

#include "Quedra/stores/WordCount.hpp"

namespace quedra {
namespace {

// Punctuation does not split a run: "don't stop-now" is two words, not four.
TEST(WordCountTest, CountsRunsSeparatedByAnyUnicodeWhiteSpace) {
  struct Case {
    const char* text;
    std::int64_t words;
  } cases[] = {
      {"", 0},
      {" \t\n ", 0},
      {"one two three", 3},
      {"one  two\nthree", 3},
      {"  leading and trailing  ", 3},
      {"no\xC2\xA0"
       "break",
       2},  // no-break space separates
      {"ideographic\xE3\x80\x80space", 2},
      {"don't stop-now", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(countWords(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace quedra
