/*
 * Checks the character counting and case-insensitive comparison that text limits and searches can
 * rest on, with text beyond ASCII.
 */
#include <gtest/gtest.h>

#include "Quedra/stores/VocabularyText.hpp"

namespace quedra::vocabulary_text {
namespace {

// Neither bytes nor code points would pass: the flag is eight bytes and two code points, yet one
// character.
TEST(VocabularyTextTest, CountsUserPerceivedCharacters) {
  const struct {
    const char* text;
    std::size_t characters;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"e\xCC\x81", 1},                                     // e + combining acute
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 1},              // a flag: two regional indicators
      {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 1},  // a ZWJ sequence
      {"\r\n", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(characterCount(c.text), c.characters) << c.text;
}

TEST(VocabularyTextTest, ComparesIgnoringCase) {
  EXPECT_TRUE(equalsIgnoringCase("Quedra Notes", "qUEDRA nOTES"));
  // Accented letters must fold as well, which an ASCII-only comparison would miss.
  EXPECT_TRUE(equalsIgnoringCase("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"));  // Été / éTÉ
  // A mere prefix is not equal.
  EXPECT_FALSE(equalsIgnoringCase("notes", "note"));
  EXPECT_TRUE(containsIgnoringCase("Open Bracket", "BRACK"));
  EXPECT_TRUE(containsIgnoringCase("\xC3\x89t\xC3\xA9", "\xC3\xA9t"));
  EXPECT_FALSE(containsIgnoringCase("Open", "bracket"));
}

}  // namespace
}  // namespace quedra::vocabulary_text
