/*
 * Checks how numbers turn into English words, from the bare integer functions up to whole
 * sentences. In the cardinal, ordinal and Roman tables a row holds the input, then what that
 * parser alone makes of it, with nullptr where it declines. A third column holds the reading of
 * the whole expression path where that differs: the cardinal parser takes 1234 as a quantity,
 * while the path reads it as a year.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tests/text_processing/TnCases.hpp"
#include "text_processing/src/tn/en/Cardinal.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"
#include "text_processing/src/tn/en/Ordinal.hpp"
#include "text_processing/src/tn/en/Roman.hpp"

namespace text_processing::testing {
namespace {

using namespace tn::en;

TEST(TnNumberWordsTest, PlainAndReadingsAndDigits) {
  struct Case {
    std::int64_t value;
    const char* plain;
    // The "and" goes only between the hundreds and the rest of the lowest three digits: 101 gains
    // one, but 1001 has no hundreds there, and the 101 in 101000 counts thousands.
    const char* withAnd;
  } cases[] = {
      {0, "zero", "zero"},
      {21, "twenty one", "twenty one"},
      {90, "ninety", "ninety"},
      {100, "one hundred", "one hundred"},
      {101, "one hundred one", "one hundred and one"},
      {1001, "one thousand one", "one thousand one"},
      {1005, "one thousand five", "one thousand five"},
      {101000, "one hundred one thousand", "one hundred one thousand"},
      {110000, "one hundred ten thousand", "one hundred ten thousand"},
      {1000000, "one million", "one million"},
      {1000001, "one million one", "one million one"},
      {2500, "two thousand five hundred", "two thousand five hundred"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberToWords(c.value), c.plain) << c.value;
    // Values in the table must not be negative, because the cast to an unsigned type would wrap
    // them to a huge number; -7 is therefore checked apart, through the signed function.
    EXPECT_EQ(numberToWordsAnd(static_cast<U128>(c.value)), c.withAnd) << c.value;
  }
  EXPECT_EQ(numberToWords(-7), "minus seven");
  EXPECT_EQ(chunkToWords(1500), "fifteen hundred");
  // A zero chunk gives no words at all, unlike numberToWords(0), which gives "zero".
  EXPECT_EQ(chunkToWords(0), "");
}

TEST(TnNumberWordsTest, ExtremesNeverOverflow) {
  const std::string max =
      "nine quintillion two hundred twenty three quadrillion three hundred seventy two trillion thirty six "
      "billion eight hundred fifty four million seven hundred seventy five thousand eight hundred seven";
  EXPECT_EQ(numberToWords(std::numeric_limits<std::int64_t>::max()), max);
  // The minimum is one further from zero than the maximum, so its positive counterpart does not
  // fit in 64 signed bits. The two texts differ only in the last word: cutting the five letters of
  // "seven" leaves room for "eight".
  EXPECT_EQ(numberToWords(std::numeric_limits<std::int64_t>::min()),
            "minus " + max.substr(0, max.size() - 5) + "eight");
  // The product is 1.5e21, beyond 64 bits, so the widening to U128 has to come before the
  // multiplication. It reads as 1500 quintillions; 2e21 is already past the limit and gives
  // nullopt.
  EXPECT_EQ(numberToWordsAnd(U128(1'500'000'000'000'000'000ULL) * 1000), "fifteen hundred quintillion");
  EXPECT_EQ(numberToWordsAnd(U128(2'000'000'000'000'000'000ULL) * 1000), std::nullopt);
  EXPECT_EQ(numberToWordsAnd(~U128(0)), std::nullopt);
}

TEST(TnNumberWordsTest, SpellDigitsDropsEverythingElse) {
  EXPECT_EQ(spellDigits("007"), "zero zero seven");
  EXPECT_EQ(spellDigits("4-1,2a"), "four one two");
  EXPECT_EQ(spellDigits("abc"), "");
  EXPECT_EQ(spellDigits("\xd9\xa3"), "");  // a non-ASCII digit
}

// Four plain digits still read as a quantity, five are listed one by one, and grouping commas
// bring the quantity back. A leading zero also forces a list, unless a minus sign stands before
// it: 0123 is spelled out, -012 is minus twelve.
TEST(TnCardinalTest, QuantitiesDigitRunsAndMalformedNumbers) {
  expectTnCases(
      cardinal::parse, tnExpression,
      {
          {"1234", "one thousand two hundred and thirty four", "twelve thirty four"},  // a year first
          {"9999", "nine thousand nine hundred and ninety nine"},
          {"12345", "one two three four five"},
          {"99999", "nine nine nine nine nine"},
          {"12,345", "twelve thousand three hundred and forty five"},
          {"1,000,000", "one million"},
          {"0123", "zero one two three"},
          {"00", "zero zero"},
          {"0", "zero"},
          {"-5", "minus five"},
          {"-012", "minus twelve"},
          {"  42  ", "forty two"},
          // Commas that do not group thousands are a list of digits.
          {"1,2,3,4", "one two three four"},
          {"1,,2", "one two"},
          {",5", "five"},
          {"12345678901234567890",
           "one two three four five six seven eight nine zero one two three "
           "four five six seven eight nine zero"},
          // Too large to read as a quantity: left as written.
          {"1,000,000,000,000,000,000,000", "ten hundred quintillion"},
          {"2,000,000,000,000,000,000,000", nullptr},
          {"-99999999999999999999999999", nullptr, kSkipEntry},  // the telephone reading
          {"-", nullptr},
          {"+3", nullptr},
          {"3a", nullptr},
          {"1e400", nullptr},
          {"1.5", nullptr, "one point five"},
      });
}

// A suffix that does not fit its number is kept as written after the number, as in "eleven st".
// Capital suffixes, a space before the suffix and a number beyond 64 bits are declined.
TEST(TnOrdinalTest, SuffixesThatFitAndThatDoNot) {
  expectTnCases(ordinal::parse, tnExpression,
                {
                    {"1st", "first"},
                    {"3rd", "third"},
                    {"12th", "twelfth"},
                    {"21st", "twenty first"},
                    {"103rd", "one hundred third"},
                    {"1,000th", "one thousandth"},
                    {"0th", "zeroth"},
                    {"11st", "eleven st"},
                    {"21th", "twenty one th"},
                    {"112nd", "one one two nd"},
                    {"1ST", nullptr},
                    {"1 st", nullptr},
                    {"st", nullptr},
                    {"99999999999999999999th", nullptr},
                });
  // Only the last word changes form, so the words before it pass through untouched.
  EXPECT_EQ(ordinal::cardinalToOrdinal("one hundred twenty one"), "one hundred twenty first");
  EXPECT_EQ(ordinal::cardinalToOrdinal("one thousand"), "one thousandth");
  EXPECT_EQ(ordinal::cardinalToOrdinal("one quintillion"), "one quintillionth");
}

// After a keyword such as Chapter the numeral is a plain number, after a capitalised name an
// ordinal with "the". Case does not matter in the numeral, so "Mix" counts as M + IX = 1009. A
// single letter is enough after a keyword but not after a name, hence "Part V" reads and "Henry V"
// does not. In IIX both ones are subtracted: 10 - 1 - 1 = 8.
TEST(TnRomanTest, KeywordsAndRegnalNames) {
  expectTnCases(roman::parse, tnExpression,
                {
                    {"Chapter IV", "Chapter four"},
                    {"section x", "section ten"},
                    {"Part V", "Part five"},
                    {"CLASS C", "CLASS one hundred"},
                    {"Henry VIII", "Henry the eighth"},
                    {"Louis xiv", "Louis the fourteenth"},
                    {"Elizabeth II", "Elizabeth the second"},
                    {"Super Mix", "Super the one thousand ninth"},
                    {"Henry V", nullptr},
                    {"World War II", nullptr},
                    {"henry VIII", nullptr},
                    {"Chapter", nullptr},
                    {"Chapter 4", nullptr, "Chapter 4"},
                    // Subtracted letters outweighing the rest make no number.
                    {"Part IIIIIIIIIIIIX", nullptr},
                    {"Part IIIIIIIIIIX", nullptr},
                    {"Part IIX", "Part eight"},
                });
}

TEST(TnNumberTest, SentencesReadNumbersInPlace) {
  EXPECT_EQ(
      tnSentence("Chapter IV has 1,234 words, the 21st of them is 12345."),
      "Chapter four has one thousand two hundred and thirty four words, the twenty first of them is one "
      "two three four five.");
  EXPECT_EQ(tnSentence("Henry VIII had 6 wives"), "Henry the eighth had six wives");
}

}  // namespace
}  // namespace text_processing::testing
