/*
 * Checks the written-to-spoken parsers for money, measures, dates, clock times and ranges, each
 * first on its own and then, unless the row skips it, through tnExpression. The parsers share
 * notations, so several rows fix which one gives way: "4:5" is declined by time and read by range
 * as "four to five", and "1990 s" is declined by measure and read by date as a decade. Widening
 * what one parser accepts can therefore change the answer of another.
 */
#include <gtest/gtest.h>

#include "tests/text_processing/TnCases.hpp"
#include "text_processing/src/tn/en/Date.hpp"
#include "text_processing/src/tn/en/Measure.hpp"
#include "text_processing/src/tn/en/Money.hpp"
#include "text_processing/src/tn/en/Range.hpp"
#include "text_processing/src/tn/en/Time.hpp"

namespace text_processing::testing {
namespace {

using namespace tn::en;

// Up to two significant digits after the point are cents, and trailing zeros do not count: "$1.5"
// is fifty cents and "$1.050" five, while "$1.005" needs a third digit and is read as a decimal
// number of dollars. Zero dollars are left out when there are cents, as in "$0.05". With a scale
// the decimal is kept whole, so "$2.5 M" is "two point five million dollars". Rates take the short
// forms "hr" and "d" in small letters; "hour" and "Hr" decline. Yen and won have no plural.
TEST(TnMoneyTest, CurrenciesScalesAndRates) {
  expectTnCases(
      money::parse, tnExpression,
      {
          {"$4.50", "four dollars fifty cents"},
          {"$1.5", "one dollar fifty cents"},
          {"$1", "one dollar"},
          {"$0", "zero dollars"},
          {"$ 5", "five dollars"},
          {"$1,005", "one thousand and five dollars"},
          {"$1234567", "one million two hundred thirty four thousand five hundred and sixty seven dollars"},
          {"$1.005", "one point zero zero five dollars"},
          {"$1.050", "one dollar five cents"},
          {"$.125", "point one two five dollars"},
          {"$.", "zero dollars"},
          {"$.00", "zero dollars"},
          {"$0.05", "five cents"},
          {"\u00a32.01", "two pounds one penny"},
          {"\u00a51000", "one thousand yen"},
          {"\u20a91", "one won"},
          {"\u20ac1", "one euro"},
          {"US$2", "two us dollars"},
          {"$5 million", "five million dollars"},
          {"$2k", "two thousand dollars"},
          {"$2.5 M", "two point five million dollars"},
          {"$1.2.3 million", "one point two three million dollars"},
          {"$15/hr", "fifteen dollars per hour"},
          {"$5 / hr", "five dollars per hour"},
          {"$1.50/d", "one dollar fifty cents per day"},
          {"$", nullptr},
          {"$,", nullptr},
          {"$5/hour", nullptr},
          {"$5/Hr", nullptr},
          {"$3bn", nullptr},
          {"5$", nullptr, kSkipEntry},
          {"$99999999999999999999", nullptr},
          {"$1,000.5 million", nullptr},
          // One point only: a sentence's full stop or a version number is no part of an amount.
          {"$5.50.", nullptr},
          {"$5.5.0", nullptr},
      });
}

// Spacing decides the short units: "5 m" is a length but "5m" declines, as does "20C" without its
// degree sign, while "5mm" may be glued. A four-digit number ending in 0 before "s" is left to the
// decade reading, so "1990 s" declines and "1995 s" is seconds. The unit is singular after 1 or -1
// and plural after a fraction ("three quarters miles"), but a hyphenated unit stays as typed. In a
// rate only the first unit takes the plural. Feet and inches accept 11 inches and decline 12.
TEST(TnMeasureTest, UnitsDimensionsAndRates) {
  expectTnCases(measure::parse, tnExpression,
                {
                    {"2 kg", "two kilograms"},
                    {"1 km", "one kilometer"},
                    {"5 m", "five meters"},
                    {"5mm", "five millimeters"},
                    {"20\u00b0C", "twenty degrees Celsius"},
                    {"20 C", "twenty degrees Celsius"},
                    {"-1 \u00b0C", "minus one degree Celsius"},
                    {"50%", "fifty percent"},
                    {"3 lbs", "three pounds"},
                    {"2.5 kg", "two point five kilograms"},
                    {".5 km", "zero point five kilometers"},
                    {"1,500 m", "one thousand five hundred meters"},
                    {"5 sq km", "five square kilometers"},
                    {"5 million km", "five million kilometers"},
                    {"1995 s", "one thousand nine hundred and ninety five seconds"},
                    {"10x20 m\u00b2", "ten by twenty square meters"},
                    {"2.5-inch", "two point five inch"},
                    {"2.5-Inch", "two point five Inch"},
                    {"1.5x", "one point five x"},
                    {"1/2-inch", "one half inch"},
                    // Feet and inches, the inch mark left out or not.
                    {"6'2\"", "six feet two inches"},
                    {"5'11", "five feet eleven inches"},
                    {"1'1\"", "one foot one inch"},
                    {"5'12", nullptr, kSkipEntry},
                    {"123'4", nullptr, kSkipEntry},
                    {"1/x-inch", nullptr, kSkipEntry},
                    {"60 mi/hr", "sixty miles per hour"},
                    {"100 km/h", "one hundred kilometers per hour"},
                    {"100/s", "one hundred per second"},
                    {"5 kg/m\u00b3", "five kilograms per cubic meter"},
                    // Sides joined by "x" before any unit, a fraction before a unit, and every
                    // unit of the table in a rate.
                    {"4 x 5 m", "four by five meters"},
                    {"2 \u00d7 3 \u00d7 4 ft", "two by three by four feet"},
                    {"1.5 x 2 km", "one point five by two kilometers"},
                    {"2 3/4 lbs", "two and three quarters pounds"},
                    {"3/4 mi", "three quarters miles"},
                    {"5 cc/min", "five c c per minute"},
                    {"5 mg/dL", "five milligrams per deciliter"},
                    {"2 mi/h", "two miles per hour"},
                    // Over two units, or a span of time no table holds.
                    {"5 mg/kg/day", "five milligrams per kilogram per day"},
                    {"10 ug/mL", "ten micrograms per milliliter"},
                    {"2 fl oz", "two fluid ounces"},
                    {"3 mm/yr", "three millimeters per year"},
                    {"25 yrs", "twenty five years"},
                    {"5 mg/d", "five milligrams per day"},
                    {"5 kW/h", "five kilowatts per hour"},
                    {"2 kWh", "two kilowatt hours"},
                    {"5000 mAh", "five thousand milliamp hours"},
                    {"5 kg/", nullptr, kSkipEntry},
                    {"5 kg//s", nullptr, kSkipEntry},
                    {"5 kg/days", nullptr, kSkipEntry},
                    {"50\u00b0", "fifty degrees"},
                    {"32\u00baF", "thirty two degrees Fahrenheit"},
                    {"5m", nullptr},
                    {"20C", nullptr},
                    {"1990 s", nullptr, kSkipEntry},
                    {"-5 million km", nullptr},
                    {"5 ft 2 in", nullptr},
                    {"5 m2", nullptr},
                    {"2.5-in2", nullptr},
                    {"99999999999999999999999 km", nullptr},
                    // Units written in capitals that exist only in small letters.
                    {"12KG", "twelve kilograms"},
                    {"12 KG", "twelve kilograms"},
                    {"30 MPH", "thirty miles per hour"},
                    {"5 MB", "five megabytes"},
                    {"1M", nullptr},
                    {"2 GK", nullptr},
                    // One point, with digits after it.
                    {"114...48 in", nullptr},
                    {"5. kg", nullptr},
                    {"1.2.3 m", nullptr},
                });
}

// In slash dates the first number is the month if it can be one: "1/2/05" is january second,
// "25/12/2020" puts the day first, and "13/13/2020" declines. The spoken order follows the written
// one, giving "the twenty fifth of december" when the day leads. Years before an era split off
// their last two digits, so 12345 is read as 123 and 45. A bare "2000" or "1/2" is declined,
// leaving it to the number and fraction readings.
TEST(TnDateTest, DatesDecadesQuartersErasAndYears) {
  expectTnCases(date::parse, tnExpression,
                {
                    {"1990s", "nineteen nineties"},
                    {"1990 s", "nineteen nineties"},
                    {"2000s", "two thousands"},
                    {"'90s", "nineties"},
                    {"January 5, 2020", "january fifth, twenty twenty"},
                    {"January 5 2020", "january fifth twenty twenty"},
                    {"5-Jan-2020", "the fifth of january twenty twenty"},
                    // A comma or dash before the month is the text's before it.
                    {", Jan 3", nullptr},
                    {"-Jan 3", nullptr, kSkipEntry},
                    {"Dec. 25th", "december twenty fifth"},
                    {"the 5th January", "the fifth of january"},
                    {"12/25/2020", "december twenty fifth twenty twenty"},
                    {"3/14/2024", "march fourteenth twenty twenty four"},
                    {"25/12/2020", "the twenty fifth of december twenty twenty"},
                    {"1/2/05", "january second zero five"},
                    {"2020-01-05", "january fifth twenty twenty"},
                    {"Jan/5/2020", "january fifth twenty twenty"},
                    {"1Q2020", "the first quarter of twenty twenty"},
                    {"3q 19", "the third quarter of nineteen"},
                    {"500 BC", "five hundred BC"},
                    {"2020 A.D.", "twenty twenty AD"},
                    {"12345 BC", "one hundred twenty three forty five BC"},
                    {"1984", "nineteen eighty four"},
                    {"1905", "nineteen oh five"},
                    {"1990's", nullptr, kSkipEntry},
                    {"5th of January", nullptr},
                    {"May 2020", nullptr},
                    {"13/13/2020", nullptr},
                    {"2020/13/01", nullptr},
                    {"1/2", nullptr, "one half"},
                    {"Q1 2020", nullptr},
                    {"300 BCE", nullptr},
                    {"99999999999 BC", nullptr},
                    {"2000", nullptr, "two thousand"},
                });
  // Split into pairs, 20 and 10.
  EXPECT_EQ(date::verbalizeYear(2010), "twenty ten");
  // Not split into 20 and 05, unlike 1905 in the table, which becomes "nineteen oh five".
  EXPECT_EQ(date::verbalizeYear(2005), "two thousand five");
  // The pairs are 10 and 01; a zero before the last digit is said as "oh".
  EXPECT_EQ(date::verbalizeYear(1001), "ten oh one");
  // Three digits split before the last two, 9 and 05.
  EXPECT_EQ(date::verbalizeYear(905), "nine oh five");
}

// Hours run from 0 to 23 and minutes to 59, so "24:00" and "3:60" decline, yet "13 pm" is accepted
// as written. Zero minutes become "o'clock", or nothing when AM or PM follows. A zone needs that
// period before it: "9am EST" is a time, "3 est" is not. With seconds, the reading changes to
// counted hours, minutes and seconds.
TEST(TnTimeTest, ClockTimesPeriodsAndZones) {
  expectTnCases(time::parse, tnExpression,
                {
                    {"3:30", "three thirty"},
                    {"3:05", "three oh five"},
                    {"3:00", "three o'clock"},
                    {"3:00 pm", "three PM"},
                    {"10:30am", "ten thirty AM"},
                    {"0:00", "zero o'clock"},
                    {"10 a.m.", "ten AM"},
                    {"10.15 p.m.", "ten fifteen PM"},
                    {"13 pm", "thirteen PM"},
                    {"9am EST", "nine AM EST"},
                    {"9:30 am e.s.t", "nine thirty AM EST"},
                    {"12:00:01", "twelve hours zero minutes and one second"},
                    {"24:00", nullptr},
                    {"3:60", nullptr},
                    {"3:", nullptr},
                    {"3 est", nullptr},
                    {"24 pm", nullptr},
                    {"1:2:3:4", nullptr},
                    {"99999999999:00", nullptr},
                    // Minutes have two digits: one digit after the colon is a ratio.
                    {"4:5", nullptr, "four to five"},
                    {"12:30:5", nullptr, kSkipEntry},
                });
}

// Each side is read by its own kind, then joined with "to": amounts in "$5-$10", decades in
// "1980s-1990s", years in "1990-2000", but plain numbers in "500-1000". A unit or AM/PM at the end
// covers both sides and is said once. A side with a leading zero declines, and the entry reads
// "555-0123" digit by digit. With no unit after it, the "x" of "10 x 20" stays "x", where
// measure::parse says "by".
TEST(TnRangeTest, SumsDimensionsAndRanges) {
  expectTnCases(range::parse, tnExpression,
                {
                    {"2+3", "two plus three"},
                    {"10 x 20", "ten x twenty"},
                    {"5-10 km", "five to ten kilometers"},
                    {"$5-$10", "five dollars to ten dollars"},
                    {"1980s-1990s", "nineteen eighties to nineteen nineties"},
                    {"1990-2000", "nineteen ninety to two thousand"},
                    {"1990-95", "nineteen ninety to ninety five"},
                    {"mid-1990s", "mid nineteen nineties"},
                    {"5-10", "five to ten"},
                    {"500-1000", "five hundred to one thousand"},
                    {"555-0123", nullptr, "five five five, zero one two three"},
                    {"0123-4567", nullptr, "zero one two three, four five six seven"},
                    {"4:5", "four to five"},
                    {"16:9", "sixteen to nine"},
                    {"1:100", nullptr, kSkipEntry},
                    {"1+a", nullptr},
                    {"-5", nullptr, "minus five"},
                    // An hour before a time shares its half of the day; no hour, no sharing.
                    {"3-11pm", "three to eleven PM"},
                    {"7-9:45am", "seven to nine forty five AM"},
                    {"13-11pm", nullptr, kSkipEntry},
                });
}

}  // namespace
}  // namespace text_processing::testing
