/*
 * Checks how spoken sums of money and decimal numbers are written, and when a scale word such as
 * "million" stays a word instead of being multiplied out. The tables run through both the parser
 * and tp_normalize, so a refused phrase without a third column must also leave the pipeline
 * unchanged. The two parsers overlap on points and scale words but read them by different rules,
 * so a change to one should be checked against both tables.
 */
#include "tests/text_processing/ParserCases.hpp"
#include "text_processing/src/itn/en/Decimal.hpp"
#include "text_processing/src/itn/en/Money.hpp"

namespace text_processing::itn::en {
namespace {

using testing::expectCases;

// Cents fill two places, so "five cents" after five dollars gives $5.05 and a bare "fifty" gives
// $5.50; "one hundred" does not fit there and the phrase is refused. Number words side by side are
// joined: "five twenty five" is 525 and "five five" is 55. "one dollars" is refused while "one
// cents" is accepted, and "a" counts as one before "hundred" but not before "dollar". A decimal
// amount keeps its digits as spoken, so "point five" gives $.5.
TEST(MoneyTest, DollarsAndCents) {
  expectCases(money::parse, {
                                {"twenty five dollars", "$25"},
                                {"one dollar", "$1"},
                                {"one dollars", nullptr},
                                {"a dollar", nullptr},
                                {"a hundred dollars", "$100"},
                                {"one hundred dollars", "$100"},
                                {"five twenty five dollars", "$525"},
                                {"five twenty dollars", "$520"},
                                {"five five dollars", "$55"},
                                {"twelve hundred dollars", "$1200"},
                                {"five dollars and five cents", "$5.05"},
                                {"one dollar and one cent", "$1.01"},
                                {"zero dollars and fifty cents", "$0.50"},
                                {"five united states dollars and ten cents", "$5.10"},
                                {"five dollars fifty", "$5.50"},
                                {"twenty dollars and fifty", "$20.50"},
                                {"five dollars one hundred", nullptr},
                                {"one cent", "$0.01"},
                                {"one cents", "$0.01"},
                                {"twenty five cents", "$0.25"},
                                {"five point two five dollars", "$5.25"},
                                {"point five dollars", "$.5"},
                                {"five dollars", "$5"},
                                {"no money here", nullptr},
                            });
}

// The scale word keeps its spoken case and follows the number, with the currency sign in front;
// yuan is written as a word at the end. A decimal multiplier is read for dollars and yuan, but the
// yen row with one is refused. After the point "twenty five" is refused too, since the decimals
// here are spoken digit by digit.
TEST(MoneyTest, LargeAmountsKeepTheirScaleWord) {
  expectCases(money::parse, {
                                {"five million dollars", "$5 million"},
                                {"Five Million Dollars", "$5 Million"},
                                {"five point two million dollars", "$5.2 million"},
                                {"one point five billion dollars", "$1.5 billion"},
                                {"one point twenty five million dollars", nullptr},
                                {"three billion won", "₩3 billion"},
                                {"two trillion yen", "¥2 trillion"},
                                {"five million yen", "¥5 million"},
                                {"one point five billion yuan", "1.5 billion yuan"},
                                {"three million yuan", "3 million yuan"},
                                {"five point two million yen", nullptr},
                            });
}

TEST(MoneyTest, NumberHelpers) {
  EXPECT_EQ(money::parseMoneyNumber("twelve hundred"), 1200);
  // The leading digit takes the hundreds place before a two-digit group: 9 * 100 + 99.
  EXPECT_EQ(money::parseMoneyNumber("nine ninety nine"), 999);
  EXPECT_EQ(money::parseMoneyNumber("twenty five"), 25);
  // The result is text, because these digits are placed after a point and not summed. A tens word
  // such as "twenty" is not a digit and gives nothing.
  EXPECT_EQ(money::parseDecimalDigits("two five"), "25");
  EXPECT_EQ(money::parseDecimalDigits("twenty"), std::nullopt);
}

// Without a whole part no zero is added, so "point five" is .5 and "minus point five" is -.5.
// Unlike money amounts with a scale word, decimals may come in two-digit groups: "fourteen
// fifteen" after the point gives 1415. A point with nothing after it is refused.
TEST(DecimalTest, PointsAndScales) {
  expectCases(decimal::parse,
              {
                  {"one point five", "1.5"},
                  {"zero point five", "0.5"},
                  {"zero point zero five", "0.05"},
                  {"point five", ".5"},
                  {"minus two point five", "-2.5"},
                  {"negative point five", "-.5"},
                  {"minus point five", "-.5"},
                  {"three point fourteen fifteen", "3.1415"},
                  {"point twenty five", ".25"},
                  {"point one two", ".12"},
                  {"one point", nullptr},
                  {"one point five million", "1.5 million"},
                  {"five million", "5 million"},
                  {"Five Million", "5 Million"},
                  {"three thousand", "3 thousand"},
                  {"two thousand", "2 thousand", "2000"},  // the date parser answers first
                  {"a thousand", nullptr, "1000"},         // the cardinal parser then writes it
                  // The multiplier of a scale word is below a thousand: this "thousand" ends a whole number.
                  {"two million five hundred thousand", nullptr, "2500000"},
                  {"five hundred thousand", "500 thousand"},
              });
}

}  // namespace
}  // namespace text_processing::itn::en
