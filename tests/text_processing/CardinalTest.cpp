/*
 * Checks how spoken English numbers are written, in a standard reading, in a group reading and as
 * ordinals. The helpers standard and grouped make the same parseWithReading call and differ only
 * in the function that turns words into a number; some tests call that function directly to look
 * at the value apart from the written text. The same phrase can differ between the readings:
 * "seven forty seven" is no number in the standard one and 747 in the grouped one.
 */
#include "tests/text_processing/ParserCases.hpp"
#include "text_processing/src/itn/en/Cardinal.hpp"
#include "text_processing/src/itn/en/Ordinal.hpp"

namespace text_processing::itn::en {
namespace {

using testing::expectCases;

// Fixes the reading, which leaves a parser of one argument that the case tables can be run
// against.
std::optional<std::string> standard(std::string_view text) {
  return cardinal::parseWithReading(text, cardinal::wordsToNumber);
}
std::optional<std::string> grouped(std::string_view text) {
  return cardinal::parseWithReading(text, cardinal::wordsToNumberAviation);
}

// Rows with the same text on both sides expect the words to stay as they are: a lone "zero", and
// "Twelve" or "TWELVE", although "twelve" becomes 12. A sign changes that for zero, which is then
// written -0. The word "a" is no number alone but counts as one before a scale, as in "a hundred".
TEST(CardinalTest, StandardReadingOfSpokenNumbers) {
  // Hundreds may be counted past nine: "twenty five hundred" is 25 * 100 = 2500. An "oh" fills the
  // empty tens after such a count, so "nineteen hundred oh five" is 1905, while "one hundred oh
  // five" is refused. Two spaces after "minus" are accepted, a tab is not.
  expectCases(standard, {
                            {"zero", "zero"},
                            {"Zero", "Zero"},
                            {"minus zero", "-0"},
                            {"Twelve", "Twelve"},
                            {"twelve", "12"},
                            {"TWELVE", "TWELVE"},
                            {"Twelve thousand", "12000", "12 thousand"},  // the decimal parser answers first
                            {"hundred", "100"},
                            {"a hundred", "100"},
                            {"one hundred", "100"},
                            {"and", nullptr},
                            {"a", nullptr},
                            {"two thousand and five", "2005"},
                            {"one lakh", "100000"},
                            {"two crore", "20000000"},
                            {"a sextillion", "1000000000000000000000"},
                            {"one two three", "123"},
                            {"o", nullptr},
                            {"oh", nullptr},
                            {"one hundred oh five", nullptr},
                            {"nineteen hundred oh five", "1905"},
                            {"minus  five", "-5"},
                            {"negative twelve", "-12"},
                            {"negative", nullptr},
                            {"minus\tfive", nullptr},
                            {"four thousand three hundred twenty one", "4321"},
                            {"two million three hundred thousand", "2300000"},
                            {"twelve hundred", "1200"},
                            {"twenty five hundred", "2500"},
                            {"one hundred and five", "105"},
                            {"one million two hundred thousand and one", "1200001"},
                        });
}

// Zeros spoken at the front of a digit run must survive in the written form, also behind a minus
// sign.
TEST(CardinalTest, DigitRunsAreWrittenDigitForDigit) {
  expectCases(standard, {
                            {"oh seven", "07"},
                            {"oh four two seven", "0427", testing::kOtherParser},
                            {"minus oh seven", "-07"},
                        });
  std::string words;
  // Every word is followed by a space, so the phrase also ends in one, which must not matter.
  for (int i = 0; i < 40; ++i) words += "nine ";
  EXPECT_EQ(standard(words), std::string(40, '9'));
  // Forty digits have no value in this reading, yet the line above expects them written. The
  // digits of a run therefore cannot come from the number: "oh seven" has the value 7, and only
  // the text keeps its zero.
  EXPECT_EQ(cardinal::wordsToNumber(words), std::nullopt);
  EXPECT_EQ(cardinal::wordsToNumber("oh seven"), cardinal::Int{7});
}

// Numbers longer than a sentence's span are read whole, from millions to the largest scale,
// with and without "and".
TEST(CardinalTest, LongNumbersAreReadWhole) {
  // Each scale word closes a group of three digits: 2 trillion, 345 billion, 678 million, 901
  // thousand and 234 give 2345678901234. The largest cases have eight groups of 999, which makes
  // 24 digits and is more than a 64-bit integer holds, so a narrower type on the way would break
  // them.
  testing::expectParserAndSentence(
      standard,
      {
          {"nine hundred and ninety nine million nine hundred and ninety nine thousand nine hundred and "
           "ninety nine",
           "999999999"},
          {"one hundred and twenty three million four hundred and fifty six thousand seven hundred and "
           "eighty nine",
           "123456789"},
          {"nine hundred ninety nine billion nine hundred ninety nine million nine hundred ninety nine "
           "thousand nine hundred ninety nine",
           "999999999999"},
          {"two trillion three hundred and forty five billion six hundred and seventy eight million nine "
           "hundred and one thousand two hundred and thirty four",
           "2345678901234"},
          {"nine hundred ninety nine sextillion nine hundred ninety nine quintillion nine hundred ninety "
           "nine quadrillion nine hundred ninety nine trillion nine hundred ninety nine billion nine "
           "hundred ninety nine million nine hundred ninety nine thousand nine hundred ninety nine",
           "999999999999999999999999"},
          {"minus nine hundred and ninety nine sextillion nine hundred and ninety nine quintillion nine "
           "hundred and ninety nine quadrillion nine hundred and ninety nine trillion nine hundred and "
           "ninety nine billion nine hundred and ninety nine million nine hundred and ninety nine "
           "thousand nine hundred and ninety nine",
           "-999999999999999999999999"},
          {"one two three four five six seven eight nine zero one two three four five six seven eight nine "
           "zero",
           "12345678901234567890"},
      });
}

// Word sequences that no number is spoken as are no number at all.
TEST(CardinalTest, StandardReadingDeclinesWordsNoNumberIsSpokenAs) {
  // The phrases fail for different reasons: groups side by side without a scale ("twenty twenty"),
  // a scale that repeats or grows ("one thousand two thousand", "thousand million"), an "and" with
  // nothing after it, or a count of hundreds under a further scale ("twelve hundred thousand").
  // Several of them are valid in the group reading.
  for (const char* text :
       {"twenty twenty", "seven forty seven", "nineteen eighty four", "one hundred two hundred",
        "five six thousand", "one and two", "a five", "two hundred and", "thousand million",
        "twelve hundred thousand", "one thousand two thousand", "zero five hundred"}) {
    EXPECT_EQ(cardinal::wordsToNumber(text), std::nullopt) << text;
  }
}

// Groups are joined as text, not added: "seven forty seven" is 7 and 47, "nineteen eighty four" is
// 19 and 84, and "twenty zero" is 20 and 0, giving 200. Words that form one number stay one group,
// so "twenty one" is 21 and not 201, and "two thousand and five" is still 2005.
TEST(CardinalTest, GroupReadingWritesGroupsOneAfterAnother) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"seven forty seven", "747"},
      {"nineteen eighty four", "1984"},
      {"twenty twenty", "2020"},
      {"one twenty", "120"},
      {"twenty zero", "200"},
      {"ten ten", "1010"},
      {"twenty one", "21"},
      {"two thousand and five", "2005"},
      {"minus seven forty seven", "-747"},
  };
  // Compares the text inside the optional, so a phrase that was declined fails here too.
  for (const auto& [spoken, written] : cases) EXPECT_EQ(grouped(spoken), written) << spoken;
  // One unknown word declines the whole phrase; the seven before it is not returned.
  EXPECT_EQ(grouped("seven hello"), std::nullopt);
}

// "oh" and "o" stand for 0 here, although neither is a number by itself in the standard reading.
// "ten" has no single digit and gives nothing.
TEST(CardinalTest, SingleDigitWords) {
  EXPECT_EQ(cardinal::singleDigitChar("oh"), '0');
  EXPECT_EQ(cardinal::singleDigitChar("o"), '0');
  EXPECT_EQ(cardinal::singleDigitChar("zero"), '0');
  EXPECT_EQ(cardinal::singleDigitChar("nine"), '9');
  EXPECT_EQ(cardinal::singleDigitChar("ten"), std::nullopt);
}

// The suffix follows the last two digits: 11, 12 and 13 take "th", so 111 does as well, while 21,
// 22 and 123 take "st", "nd" and "rd". A capital does not keep the word as it does for "Twelve":
// "First" becomes 1st. Other words around the ordinal, even "the", make the parser decline.
TEST(OrdinalTest, OrdinalsAreWrittenWithTheirSuffix) {
  // "twenty first" is 20 + 1 because the units are free, but "twenty twelfth" would need the tens
  // that twenty has taken. Scale ordinals multiply: "three million millionth" is 3 * 1000000 *
  // 1000000. "hundredth" alone means 100, yet "a hundredth" is declined.
  expectCases(ordinal::parse, {
                                  {"first", "1st"},
                                  {"second", "2nd"},
                                  {"third", "3rd"},
                                  {"fourth", "4th"},
                                  {"eleventh", "11th"},
                                  {"twelfth", "12th"},
                                  {"thirteenth", "13th"},
                                  {"twenty first", "21st"},
                                  {"twenty second", "22nd"},
                                  {"one hundred eleventh", "111th"},
                                  {"one hundred and first", "101st"},
                                  {"one hundred twenty third", "123rd"},
                                  {"hundredth", "100th"},
                                  {"thousandth", "1000th"},
                                  {"two thousandth", "2000th"},
                                  {"three million millionth", "3000000000000th"},
                                  {"zeroth", "0th"},
                                  {"First", "1st"},
                                  {"first place", nullptr},
                                  {"the first", nullptr},
                                  {"a hundredth", nullptr},
                                  // The ordinal word must fill places the number leaves empty.
                                  {"one second", nullptr},
                                  {"five third", nullptr},
                                  {"twenty twelfth", nullptr},
                                  {"one hundred five twentieth", nullptr},
                                  {"nineteen ninety ninth", nullptr},
                                  {"one hundred twentieth", "120th"},
                                  {"two thousand tenth", "2010th"},
                              });
}

}  // namespace
}  // namespace text_processing::itn::en
