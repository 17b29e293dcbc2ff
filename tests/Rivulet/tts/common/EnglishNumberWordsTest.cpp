/*
 * Checks number spelling through tables of input and expected words: cardinals, ordinals, digit
 * strings and years. The text readers are also given input that isn't a number, to fix what they
 * fall back to.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "Rivulet/tts/common/EnglishNumberWords.hpp"

namespace rivulet {
namespace {

TEST(EnglishNumberWordsTest, SpellsCardinalsWithHyphenatedTensAndNoAnd) {
  // The last row is the smallest 64-bit value. Its magnitude, 2^63, is one more than the type can
  // hold, so it can't be spelled by simply negating it.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "zero"},
      {21, "twenty-one"},
      {100, "one hundred"},
      {123, "one hundred twenty-three"},
      {2150, "two thousand one hundred fifty"},
      {1000000, "one million"},
      {1002003, "one million two thousand three"},
      {-5, "minus five"},
      {std::numeric_limits<std::int64_t>::min(),
       "minus nine quintillion two hundred twenty-three quadrillion three hundred seventy-two trillion "
       "thirty-six "
       "billion eight hundred fifty-four million seven hundred seventy-five thousand eight hundred eight"},
  };
  for (const auto& [number, words] : cases) EXPECT_EQ(EnglishNumberWords::spellOut(number), words) << number;
}

TEST(EnglishNumberWordsTest, OrdinalsCardinalDigitsAndYearReadings) {
  // Only the last word turns ordinal, and 111 to 113 follow the teens: 112 ends in "twelfth", not
  // "second".
  const std::pair<std::int64_t, const char*> ordinals[] = {
      {12, "twelfth"},
      {112, "one hundred twelfth"},
      {111, "one hundred eleventh"},
      {113, "one hundred thirteenth"},
      {21, "twenty-first"},
      {22, "twenty-second"},
      {23, "twenty-third"},
      {40, "fortieth"},
      {0, "zeroth"},
      {100, "one hundredth"},
      {1000000, "one millionth"},
      {25, "twenty-fifth"},
      {58, "fifty-eighth"},
      {99, "ninety-ninth"},
  };
  for (const auto& [number, words] : ordinals)
    EXPECT_EQ(EnglishNumberWords::ordinalWord(number), words) << number;

  // Separators and signs are understood, but text that isn't one number, such as "12-34", comes
  // back unchanged.
  const std::pair<const char*, const char*> readings[] = {
      {"1,234", "one thousand two hundred thirty-four"},
      {"12-34", "12-34"},
      {"-5", "minus five"},
      {"+5", "five"},
      {"abc", "abc"},
  };
  for (const auto& [text, words] : readings)
    EXPECT_EQ(EnglishNumberWords::interpretCardinal(text), words) << text;
  EXPECT_EQ(EnglishNumberWords::interpretOrdinal("21st"), "twenty-first");
  // The ordinal reader drops the sign, unlike the cardinal one.
  EXPECT_EQ(EnglishNumberWords::interpretOrdinal("-3"), "third");
  EXPECT_EQ(EnglishNumberWords::interpretDigits("4-1-1"), "four one one");
  EXPECT_EQ(EnglishNumberWords::interpretDigits("abc"), "");

  // Years from 1000 to 9999 are mostly read in pairs, 2010 as 20 and 10, with "oh" before a single
  // digit as in 1905. 2000 and 2005 are read as cardinals, and so are 999 and 10000, just outside
  // the range.
  const std::pair<std::int64_t, const char*> years[] = {
      {1999, "nineteen ninety-nine"}, {2000, "two thousand"},
      {2005, "two thousand five"},    {2010, "twenty ten"},
      {1900, "nineteen hundred"},     {1000, "ten hundred"},
      {1905, "nineteen oh five"},     {999, "nine hundred ninety-nine"},
      {10000, "ten thousand"},
  };
  for (const auto& [year, words] : years) EXPECT_EQ(EnglishNumberWords::interpretYear(year), words) << year;
}

}  // namespace
}  // namespace rivulet
