/*
 * Checks the written-to-spoken parsers for decimals, fractions and equations, each with its own
 * table. Every row goes to the parser directly and, unless it is marked kSkipEntry, through
 * tnExpression too, where a different parser may answer: decimal::parse declines "42", yet the
 * entry says "forty two".
 */
#include <gtest/gtest.h>

#include "tests/text_processing/TnCases.hpp"
#include "text_processing/src/tn/en/Decimal.hpp"
#include "text_processing/src/tn/en/Fraction.hpp"
#include "text_processing/src/tn/en/Math.hpp"

namespace text_processing::testing {
namespace {

using namespace tn::en;

// The whole part is read as a number, so the zeros of "007.50" vanish, while the digits after the
// point are read singly and keep their last zero. A number with no point needs a scale word or
// letter. A letter must be a capital after a space ("2 M", not "2M"), but "3billion" may be glued.
// The whole part may go up to 9223372036854775807, the largest signed 64-bit value; one more
// declines.
TEST(TnDecimalTest, PointsAndScaleSuffixes) {
  expectTnCases(
      decimal::parse, tnExpression,
      {
          {"3.14", "three point one four"},
          {"-0.5", "minus zero point five"},
          {".5", "point five"},
          {"007.50", "seven point five zero"},
          {"1.5 million", "one point five million"},
          {"2.5 K", "two point five K"},
          {"2 M", "two M"},
          {"3billion", "three billion"},
          {"-4 thousand", "minus four thousand"},
          {"9223372036854775807.5",
           "nine quintillion two hundred twenty three quadrillion three hundred seventy two trillion "
           "thirty six billion eight hundred fifty four million seven hundred seventy five thousand "
           "eight hundred seven point five",
           kSkipEntry},  // the telephone reading comes first
          {"9223372036854775808.5", nullptr, kSkipEntry},
          {"99999999999999999999 million", nullptr},
          {"5.", nullptr},
          {"1.2.3", nullptr},
          {"1,000.5", nullptr},
          {"2M", nullptr},
          {"million", nullptr},
          {"1.5 k", nullptr},
          {"1e400", nullptr},
          {"42", nullptr, "forty two"},
      });
}

// The denominator is read as an ordinal, plural unless the numerator is 1, with "half" and
// "quarter" for 2 and 4 and "over one" for 1. After a whole number "one half" turns into "a half",
// but "one third" stays.
TEST(TnFractionTest, SimpleAndMixedFractions) {
  expectTnCases(fraction::parse, tnExpression,
                {
                    {"3/4", "three quarters"},
                    {"1/3", "one third"},
                    {"5/8", "five eighths"},
                    {"1/100", "one hundredth"},
                    {"3/2", "three halves"},
                    {"1 / 2", "one half"},
                    {"1/2nd", "one half"},
                    {"1/4th", "one quarter"},
                    {"5/1", "five over one"},
                    {"1/0", "one zeroth"},
                    {"2 1/2", "two and a half"},
                    {"1 3/4", "one and three quarters"},
                    {"1 2/3", "one and two thirds"},
                    {"-1 1/2", "minus one and a half"},
                    // One expression is read as written; a sentence hears "24/7" as said.
                    {"24/7", "twenty four sevenths"},
                    {"50/50", "fifty fiftieths"},
                    // Fraction characters, alone or glued to the whole part.
                    {"\u00be", "three quarters"},
                    {"2\u00bd", "two and a half"},
                    {"1 \u2153", "one and one third"},
                    {"-\u2157", "minus three fifths"},
                    {"\u00bd/2", nullptr},
                    {"1/th", nullptr},
                    {"-/2", nullptr},
                    {"1/99999999999999999999", nullptr},
                    {"a/b", nullptr, kSkipEntry},
                });
}

// An equals sign is required: "1+1" declines here, and sums like it belong to range::parse.
// Operands are whole numbers or names, so "1.5" and "2x" decline.
TEST(TnMathTest, EquationsOfIntegersAndNames) {
  expectTnCases(math::parse, tnExpression,
                {
                    {"2+2=4", "two plus two equals four"},
                    {"x = 10 / y", "x equals ten divided by y"},
                    {"-5=x", "minus five equals x"},
                    {"3*4=12", "three times four equals twelve"},
                    {"=", "equals"},
                    {"1+1", nullptr, kSkipEntry},
                    {"1.5*2=3", nullptr},
                    {"2x=4", nullptr},
                    {"3 \u00d7 4 = 12", nullptr},
                    {"99999999999999999999=1", nullptr},
                });
}

}  // namespace
}  // namespace text_processing::testing
