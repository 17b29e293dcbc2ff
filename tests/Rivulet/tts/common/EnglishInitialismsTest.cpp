/*
 * Pins which words count as initialisms by length and character set, and which have their letter
 * names fixed.
 */
#include <gtest/gtest.h>

#include "Rivulet/tts/common/EnglishInitialisms.hpp"

namespace rivulet {
namespace {

TEST(EnglishInitialismsTest, TwoToFiveAsciiCapitalsAreCandidates) {
  // "ÉT" and "A" with a combining accent are refused because a single character outside ASCII
  // capitals is enough to rule a word out.
  const std::pair<const char*, bool> cases[] = {
      {"AI", true},    {"USA", true}, {"ABCDE", true},    {"A", false}, {"ABCDEF", false},   {"MP3", false},
      {"U.S.", false}, {"Ab", false}, {"\u00C9T", false}, {"", false},  {"A\u0301B", false},
  };
  for (const auto& [word, expected] : cases)
    EXPECT_EQ(EnglishInitialisms::isCandidate(word), expected) << word;
}

TEST(EnglishInitialismsTest, LetterNameOverridesAreExactAndCaseSensitive) {
  const auto& overrides = EnglishInitialisms::letterNameOverrides();
  EXPECT_EQ(overrides.size(), 2u);
  EXPECT_TRUE(overrides.contains("US"));
  EXPECT_TRUE(overrides.contains("AI"));
  EXPECT_FALSE(overrides.contains("us"));
}

}  // namespace
}  // namespace rivulet
