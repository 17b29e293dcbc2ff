/*
 * Checks telephone::parse, which writes runs of spoken digits and letters as phone numbers, social
 * security numbers, dotted groups and product codes. Three tests feed it tables through
 * expectCases, with nullptr where the parser has to decline; the last calls its word and digit
 * helpers directly.
 */
#include "tests/text_processing/ParserCases.hpp"
#include "text_processing/src/itn/en/Telephone.hpp"

namespace text_processing::itn::en {
namespace {

using testing::expectCases;

// The digit count picks the grouping: three stay whole, five split 3-2, seven 3-4, ten 3-3-4, and
// an eleventh leading digit stands apart. "double" and "triple" repeat the digits of the next word
// before grouping, so "double twelve" is 1212 and comes out as "121-2". After "plus" the first two
// digits, spoken singly or as "forty four", form the country code.
TEST(TelephoneTest, DigitsGroupedByTheirCount) {
  expectCases(telephone::parse,
              {
                  {"five five five one two three four", "555-1234"},
                  {"call me at five five five one two three four", "555-1234"},
                  {"one two", nullptr, "12"},
                  {"one two three", "123"},
                  {"double five triple two", "552-22"},
                  {"two one two five five five one two three four", "212-555-1234"},
                  {"one two one two five five five one two three four", "1 212-555-1234"},
                  {"plus four four two zero seven nine four six zero zero zero zero", "+44 207-946-0000"},
                  {"plus forty four two zero seven", "+44 207"},
                  {"plus one", nullptr},
                  {"one eight hundred five five five", nullptr},
                  {"three point five", nullptr, "3.5"},
                  {"one, two", nullptr},
                  // A short run of tens and teens is a year or a count, not a number to group.
                  {"twenty twenty", nullptr},
                  {"ten thirty", nullptr},
                  {"five five five twenty twenty", "555-2020"},
                  {"double oh seven", "007"},
                  {"double twelve", "121-2"},
              });
}

// The "ssn" reading needs nine digits: eight decline, and a tenth is not written. In dotted groups
// each group may be digit words or a spoken number, so "twenty one" gives 21.
TEST(TelephoneTest, SocialSecurityNumbersAndDottedGroups) {
  expectCases(telephone::parse,
              {
                  {"ssn one two three four five six seven eight nine", "ssn is 123-45-6789"},
                  {"SSN one two three four five six seven eight nine", "SSN is 123-45-6789"},
                  {"My SSN is one two three four five six seven eight nine", "my SSN is 123-45-6789"},
                  {"ssn one two three four five six seven eight", nullptr},
                  {"ssn one two three four five six seven eight nine zero", "ssn is 123-45-6789"},
                  {"one nine two dot one six eight dot one dot one", "192.168.1.1"},
                  {"ten dot zero dot zero dot twenty one", "10.0.0.21"},
                  {"one dot hello", nullptr, testing::kOtherParser},
              });
}

// Neighbouring single letters join into one word, while a longer word such as "hello" keeps its
// spaces. A lone "x" attaches to its number, but a lone "a" before digits stays apart.
TEST(TelephoneTest, ProductCodes) {
  expectCases(telephone::parse, {
                                    {"r t x thirty ninety", "RTX 3090"},
                                    {"x eighty six", "x86"},
                                    {"a one two", "a 12"},
                                    {"one a two", "1a2"},
                                    {"g p u four", "GPU 4", "gpu4"},  // the word parser answers first
                                    {"five hello a b", "5 hello ab"},
                                });
}

// "ten" counts as a teen word, and scale words match only as whole words, so "thousands" is not
// one.
TEST(TelephoneTest, Helpers) {
  EXPECT_TRUE(telephone::isTeenWord("ten"));
  EXPECT_FALSE(telephone::isTeenWord("twenty"));
  EXPECT_TRUE(telephone::isTensWord("ninety"));
  EXPECT_TRUE(telephone::hasScaleWords("one thousand two"));
  EXPECT_FALSE(telephone::hasScaleWords("thousands"));
  EXPECT_TRUE(telephone::shouldUppercaseAbbrev("hdmi"));
  EXPECT_EQ(telephone::wordToDigit("o"), '0');
  EXPECT_EQ(telephone::parseDigitSequenceWithDouble("double twelve"), "1212");
}

}  // namespace
}  // namespace text_processing::itn::en
