/*
 * Pins the written form of spoken dates and clock times with tables of phrases. expectCases sends
 * a row to the parser named in the call and then to tp_normalize, so it checks the parser alone
 * and its place in the cascade. A third column is needed where the two answers differ; without it,
 * a nullptr row also requires tp_normalize to hand the phrase back unchanged. The helper and
 * digit-run checks call their functions directly and skip the pipeline.
 */
#include "tests/text_processing/ParserCases.hpp"
#include "text_processing/src/itn/en/Date.hpp"
#include "text_processing/src/itn/en/Time.hpp"

namespace text_processing::itn::en {
namespace {

using testing::expectCases;

// A decade may carry its century: "twenty one twenties" is century 21 and decade 20, so 2120s,
// while "eighties" alone stays 80s. A leading "the" is not skipped, so "the eighties" must come
// back untouched.
TEST(DateTest, QuartersErasAndDecades) {
  expectCases(date::parse, {
                               {"first quarter of twenty twenty four", "Q1 2024"},
                               {"fourth quarter of nineteen ninety nine", "Q4 1999"},
                               {"five hundred b c", "500BC"},
                               {"nineteen eighty a d", "1980AD"},
                               {"four bc", "4BC"},
                               {"eighties", "80s"},
                               {"nineteen eighties", "1980s"},
                               {"twenty twenties", "2020s"},
                               {"twenty one twenties", "2120s"},
                               {"the eighties", nullptr},
                           });
}

// The spoken order of day and month is kept, and so is the case of the month. Before "of" the day
// must be an ordinal, but after the month "five" does as well as "fifth". In "May twenty five
// twenty twenty" the day takes 25 and leaves 2020 for the year; in "May twenty twenty" the pair is
// a year. 32 fits neither reading, so that phrase is refused.
TEST(DateTest, DaysMonthsAndYears) {
  expectCases(date::parse, {
                               {"the fifth of May", "5 May"},
                               {"the twenty first of june", "21 june"},
                               {"the fifth of May twenty twenty four", "5 May 2024"},
                               {"the five of may", nullptr},
                               {"May fifth", "May 5"},
                               {"May twenty first", "May 21"},
                               {"May fifth twenty twenty four", "May 5 2024"},
                               {"May thirty two", nullptr},
                               {"may", nullptr},
                               {"May five", "May 5"},
                               {"May five twenty twenty", "May 5 2020"},
                               {"May twenty twenty", "May 2020"},
                               {"June two thousand", "June 2000"},
                               // A month followed by a number that can be a day is a day.
                               {"May twenty one", "May 21"},
                               {"May twenty five", "May 25"},
                               {"May twenty five twenty twenty", "May 25 2020"},
                               {"nineteen eighty four", "1984"},
                               {"twenty twenty four", "2024"},
                               {"two thousand", "2000"},
                               {"two thousand and one", "2001"},
                               {"nineteen eighty", "1980"},
                               {"eighteen twelve", "1812"},
                               {"twenty nineteen", "2019"},
                               {"twenty twenty", nullptr, testing::kOtherParser},
                               {"nineteen five", nullptr, testing::kOtherParser},
                               {"nineteen hundred", nullptr, "1900"},
                           });
}

TEST(DateTest, YearReading) {
  EXPECT_EQ(date::parseYearNumber("nineteen oh five"), 1905);
  // Read as century 20 and year 1, 20 * 100 + 1, and not as the number 21.
  EXPECT_EQ(date::parseYearNumber("twenty one"), 2001);
  EXPECT_EQ(date::parseYearNumber("nineteen hundred eighty four"), 1984);
  // "hundred" needs no multiplier before it and counts as one hundred, while a lone small number
  // such as "five" is no year.
  EXPECT_EQ(date::parseYearNumber("hundred"), 100);
  EXPECT_EQ(date::parseYearNumber("five"), std::nullopt);
  EXPECT_EQ(date::findMonth("may"), "may");
  // The whole word has to be a month; starting with one is not enough.
  EXPECT_EQ(date::findMonth("mayday"), std::nullopt);
}

// The hour before one is twelve, so "quarter to one" gives 12:45 and not 00:45. Hours stay on the
// twelve-hour clock with a leading zero, and "in the afternoon" only adds p.m. "ten thirty" is
// refused until a meridiem follows, though "five thirty" is read without one. Capitals in the
// meridiem and zone carry over, and words before the time, as in "Call at", are kept.
TEST(TimeTest, ClockTimes) {
  expectCases(time::parse, {
                               {"half past three", "03:30"},
                               {"quarter past twelve", "12:15"},
                               {"quarter to one", "12:45"},
                               {"a quarter past four", "04:15", testing::kOtherParser},
                               {"a quarter to five p m", "04:45 p.m."},
                               {"five o'clock", "05:00"},
                               {"five oclock", "05:00"},
                               {"five o'clock in the afternoon", "05:00 p.m."},
                               {"seven in the morning", "07:00 a.m."},
                               {"ten to five", "04:50"},
                               {"ten minutes to five", "04:50"},
                               {"twenty five to six", "05:35"},
                               {"one minute to one", "12:59"},
                               {"five p m", "05:00 p.m."},
                               {"FIVE P M", "05:00 P.M."},
                               {"five", nullptr, "5"},
                               {"five thirty", "05:30"},
                               {"five forty five", "05:45"},
                               {"ten thirty", nullptr, testing::kOtherParser},
                               {"ten thirty a m", "10:30 a.m."},
                               {"ten oh five", "10:05"},
                               {"twelve thirty p m", "12:30 p.m."},
                               {"nine a m g m t", "09:00 a.m. gmt"},
                               {"nine a m EST", "09:00 a.m. EST"},
                               {"thirteen thirty", nullptr, testing::kOtherParser},
                               {"Call at ten to five p m", "Call at 04:50 p.m."},
                           });
}

// Single-digit words one after another are one number, not an hour and its minutes.
TEST(TimeTest, DigitRunsAreNoTimeWithoutMeridiem) {
  EXPECT_EQ(time::parse("two three"), std::nullopt);
  EXPECT_EQ(time::parse("five five"), std::nullopt);
  // The meridiem settles the reading: the second "five" is now the minute, written 05.
  EXPECT_EQ(time::parse("five five p m"), "05:05 p.m.");
  // Hour and minute are both padded to two digits, and an empty meridiem or zone leaves no stray
  // space behind.
  EXPECT_EQ(time::formatTime(5, 3, "", ""), "05:03");
  EXPECT_EQ(time::formatTime(12, 30, "p.m.", "EST"), "12:30 p.m. EST");
}

}  // namespace
}  // namespace text_processing::itn::en
