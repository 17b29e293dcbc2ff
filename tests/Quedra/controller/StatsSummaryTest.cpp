/*
 * Checks the figures behind the dictation statistics: stored days are laid into a window of
 * calendar days, then summed into totals or turned into chart points, and shown as text. Calendar,
 * present time and typing speed are passed in, so the results do not hang on the machine's own
 * clock or zone. The window comes first, since its days feed both the totals and the chart. The
 * last test is about state instead: a reset has to be requested and then confirmed before the
 * store loses its days.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <limits>

#include "Quedra/controller/StatsMeasure.hpp"
#include "Quedra/controller/StatsResetModel.hpp"
#include "Quedra/controller/StatsSummary.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "tests/Quedra/support/RoadDoubles.hpp"

namespace quedra {
namespace {

// With the key alone this is a zero day, the value expected for a slot that has no stored day.
StatsDay day(std::string key, std::int64_t words = 0, double seconds = 0, std::int64_t dictations = 0,
             std::vector<std::string> apps = {}) {
  return StatsDay{std::move(key), words, seconds, dictations, std::move(apps)};
}

std::vector<std::string> keys(const std::vector<StatsDay>& days) {
  std::vector<std::string> out;
  for (const auto& d : days) out.push_back(d.day);
  return out;
}

// Noon of a local day.
platform::Date noon(const platform::Calendar& calendar, int year, int month, int dayOfMonth) {
  // The twelve hours are elapsed seconds from local midnight, which is clock noon as long as the
  // day has no clock change before then.
  return platform::Date{calendar.startOfDay(year, month, dayOfMonth)->secondsSinceReferenceDate + 12 * 3600};
}

// Stepping back in blocks of 24 hours would miss here. From 00:30 on 10 March in New York, six
// such blocks lead to 23:30 on 3 March, because the 8th has 23 hours, and the window would start a
// day early. In autumn a late hour errs the other way.
TEST(StatsSummaryDays, WindowsStepByCalendarDayAcrossBothDaylightSavingChanges) {
  struct Case {
    const char* zone;
    int year, month, dayOfMonth;
    StatsRange range;
    const char* first;
    const char* last;
    std::size_t count;
  } cases[] = {
      {"America/New_York", 2026, 3, 10, StatsRange::sevenDays, "2026-03-04", "2026-03-10",
       7},  // spring forward
      {"America/New_York", 2026, 11, 3, StatsRange::sevenDays, "2026-10-28", "2026-11-03", 7},    // fall back
      {"Europe/Berlin", 2026, 4, 10, StatsRange::thirtyDays, "2026-03-12", "2026-04-10", 30},     // spring
      {"Europe/Berlin", 2026, 11, 10, StatsRange::thirtyDays, "2026-10-12", "2026-11-10", 30},    // autumn
      {"Australia/Lord_Howe", 2026, 4, 8, StatsRange::sevenDays, "2026-04-02", "2026-04-08", 7},  // half hour
      {"UTC", 2026, 9, 3, StatsRange::allTime, "2026-09-03", "2026-09-03", 1},
  };
  for (const auto& c : cases) {
    const auto calendar = platform::Calendar::gregorian(c.zone);
    // Half an hour from either end of the day is where a one-hour shift would fall into a
    // neighbouring date; noon alone would hide it.
    for (const double hour : {0.5, 12.0, 23.5}) {
      const platform::Date now{calendar.startOfDay(c.year, c.month, c.dayOfMonth)->secondsSinceReferenceDate +
                               hour * 3600};
      // Nothing is stored, so each slot has to be made up. All time then has no earlier day to
      // reach back to and shrinks to today.
      const auto days = StatsSummary::days({}, c.range, now, calendar);
      ASSERT_EQ(days.size(), c.count) << c.zone << " " << c.first;
      EXPECT_EQ(days.front().day, c.first) << c.zone;
      EXPECT_EQ(days.back().day, c.last) << c.zone;
      // Keys are zero-padded year, month and day, so text order is date order, and a strict
      // comparison also rules out a day listed twice.
      for (std::size_t i = 1; i < days.size(); ++i) EXPECT_LT(days[i - 1].day, days[i].day) << c.zone;
      for (const auto& d : days) EXPECT_EQ(d, day(d.day)) << "a zero day";
    }
  }
}

TEST(StatsSummaryDays, StoredDaysFillTheirSlotsAndAllTimeSpansThemAll) {
  const auto calendar = platform::Calendar::gregorian("America/New_York");
  const auto today = noon(calendar, 2026, 9, 3);
  // The list is out of order on purpose and mixes usable days with a repeated key, a day in the
  // future and two keys that are no canonical dates.
  const std::vector<StatsDay> stored{
      day("2026-09-01", 10, 60, 1, {"a"}),
      day("2026-08-31", 20, 120, 2, {"a", "b"}),
      day("2026-09-01", 999, 0, 9),  // repeats a key: the earlier one wins
      day("2026-08-03", 40),         // 31 days before today
      day("2026-09-05", 50),         // after today (clock moved back)
      day("2026-9-1", 70),           // not canonical: never shown
      day("today", 80),
  };
  const auto seven = StatsSummary::days(stored, StatsRange::sevenDays, today, calendar);
  EXPECT_EQ(keys(seven), (std::vector<std::string>{"2026-08-28", "2026-08-29", "2026-08-30", "2026-08-31",
                                                   "2026-09-01", "2026-09-02", "2026-09-03"}));
  // The window starts on 28 August, so index 3 is the 31st and index 4 is 1 September, whatever
  // the stored order.
  EXPECT_EQ(seven[3], stored[1]);
  EXPECT_EQ(seven[4], stored[0]);
  // 10 + 20 = 30 words, 60 + 120 seconds = 3 minutes, 1 + 2 = 3 dictations, and apps a and b, with
  // a counted once although both days have it.
  EXPECT_EQ(StatsSummary::totals(seven), (StatsTotals{30, 3.0, 3, 2}));

  const auto thirty = StatsSummary::days(stored, StatsRange::thirtyDays, today, calendar);
  EXPECT_EQ(thirty.size(), 30u);
  // 5 to 31 August is 27 days and 1 to 3 September is 3, so 30 with today included. The day stored
  // for 3 August falls just outside.
  EXPECT_EQ(thirty.front().day, "2026-08-05");
  EXPECT_EQ(StatsSummary::totals(thirty).words, 30);

  // All time runs from the earliest to the latest usable key, even past today: 29 days from 3
  // August plus 5 in September make 34.
  const auto all = StatsSummary::days(stored, StatsRange::allTime, today, calendar);
  EXPECT_EQ(all.front().day, "2026-08-03");
  EXPECT_EQ(all.back().day, "2026-09-05");
  EXPECT_EQ(all.size(), 34u);
  // The words are 10 + 20 + 40 + 50 = 120. The repeated 999 and the 70 and 80 under unusable keys
  // are left out.
  EXPECT_EQ(StatsSummary::totals(all), (StatsTotals{120, 3.0, 3, 2}));

  // The 40 is the typing speed, which matters for time saved and leaves a words chart unchanged.
  const auto points = StatsSummary::chart(all, StatsMeasure::words, 40, calendar);
  ASSERT_EQ(points.size(), all.size()) << "one point per day, zero days included";
  EXPECT_EQ(points.front().date, *calendar.startOfDay(2026, 8, 3));
  EXPECT_EQ(points.front().value, 40);
  // A key that cannot be read as a canonical day has no date to stand on, so it gives no point
  // instead of a wrong one.
  EXPECT_EQ(StatsSummary::chart({day("2026-9-1", 5), day("2026-09-01", 6)}, StatsMeasure::words, 40, calendar)
                .size(),
            1u);
}

TEST(StatsSummaryTotals, CountAppsOnceAndMinutesFromSeconds) {
  EXPECT_EQ(StatsSummary::totals({}), StatsTotals{});
  const std::vector<StatsDay> days{day("2026-01-01", 1, 90, 1, {"a"}), day("2026-01-02", 2, 0, 1, {"a"}),
                                   day("2026-01-03", 3, 30, 2, {"a"})};
  // 90 + 0 + 30 seconds make 2 minutes, and the one app used on three days counts as 1.
  EXPECT_EQ(StatsSummary::totals(days), (StatsTotals{6, 2.0, 4, 1}));
  const auto calendar = platform::Calendar::gregorian("UTC");
  const auto minutes = StatsSummary::chart(days, StatsMeasure::minutes, 40, calendar);
  // 90 seconds stay 1.5; rounding is left to the text.
  EXPECT_EQ(minutes[0].value, 1.5);
  const auto apps = StatsSummary::chart(days, StatsMeasure::apps, 40, calendar);
  EXPECT_EQ(apps[0].value, 1);
  EXPECT_EQ(StatsSummary::chart(days, StatsMeasure::dictations, 40, calendar)[2].value, 2);
}

TEST(StatsSummaryTimeSaved, IsFlooredPerDayForTheChartAndOnceForTheTile) {
  // Time saved is words divided by speed, less the minutes spoken, and not below 0: 400 / 40 - 2 =
  // 8, while 10 / 40 - 5 is negative and gives 0. A speed of 0 does not divide by zero but acts
  // like 1, so 10 words give 10. Minutes that are not a number give 0 and do not spread into the
  // result.
  struct Case {
    std::int64_t words;
    double minutes;
    std::int64_t speed;
    double expected;
  } cases[] = {
      {400, 2, 40, 8},
      {400, 2, 80, 3},
      {10, 5, 40, 0},
      {10, 5, 200, 0},
      {10, 0, 0, 10},
      {0, 0, 40, 0},
      {0, std::numeric_limits<double>::quiet_NaN(), 40, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatsSummary::timeSaved(c.words, c.minutes, c.speed), c.expected)
        << c.words << " " << c.minutes;

  const auto calendar = platform::Calendar::gregorian("UTC");
  // The first day saves 400 / 40 - 2 = 8 minutes. The second has 10 minutes of speech without
  // words and would be -10, floored to 0.
  const std::vector<StatsDay> days{day("2026-01-01", 400, 120), day("2026-01-02", 0, 600)};
  const auto bars = StatsSummary::chart(days, StatsMeasure::timeSaved, 40, calendar);
  EXPECT_EQ(bars[0].value, 8);
  EXPECT_EQ(bars[1].value, 0);
  // The tile works on the sums, so it need not equal the sum of the bars: here the bars add up to
  // 8 and the tile shows 0.
  const auto totals = StatsSummary::totals(days);
  EXPECT_EQ(StatsSummary::tileValue(totals, StatsMeasure::timeSaved, 40), 0) << "400/40 - 12 floors to 0";
  EXPECT_EQ(StatsSummary::tileValue(totals, StatsMeasure::words, 40), 400);
  EXPECT_EQ(StatsSummary::tileValue(totals, StatsMeasure::minutes, 40), 12);
}

TEST(StatsMeasureText, TitlesRawValuesAndLocaleFormatting) {
  UErrorCode status = U_ZERO_ERROR;
  // Grouping and decimal signs follow ICU's default locale, so it is pinned; on another locale the
  // expected texts would differ.
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  // Counts are shown whole, with halves going away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  // The two time measures keep at most one decimal and drop it when it is zero, so 2.44 reads 2.4
  // and 12 stays 12.
  struct Case {
    StatsMeasure measure;
    double value;
    const char* expected;
  } cases[] = {
      {StatsMeasure::words, 999.5, "1,000"},     {StatsMeasure::words, 1000, "1,000"},
      {StatsMeasure::dictations, 2.5, "3"},      {StatsMeasure::apps, -2.5, "-3"},
      {StatsMeasure::minutes, 0, "0 min"},       {StatsMeasure::minutes, 12, "12 min"},
      {StatsMeasure::timeSaved, 2.5, "2.5 min"}, {StatsMeasure::minutes, 1000.5, "1,000.5 min"},
      {StatsMeasure::minutes, 2.44, "2.4 min"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatted(c.measure, c.value), c.expected) << c.value;

  std::vector<std::string> titles;
  // Collects the titles in display order while checking that each raw value leads back to its own
  // measure.
  for (const auto measure : kStatsMeasures) {
    titles.emplace_back(title(measure));
    EXPECT_EQ(statsMeasureFromRawValue(rawValue(measure)), measure);
  }
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Words", "Minutes dictated", "Dictations", "Time saved", "Apps used"}));
  for (const auto range : kStatsRanges) EXPECT_EQ(statsRangeFromRawValue(rawValue(range)), range);
  EXPECT_EQ(title(StatsRange::allTime), "All time");
  // A display title is not a raw value and must not be accepted as one.
  EXPECT_FALSE(statsMeasureFromRawValue("Words"));
  EXPECT_FALSE(statsRangeFromRawValue("7 days"));
  EXPECT_EQ(StatsSummary::chartLabel(StatsMeasure::words, StatsRange::sevenDays), "Words per day, 7 days");
}

TEST(StatsTypingSpeedStepper, StepsByFiveWithinTenToTwoHundred) {
  // The step is 5 and the result is held within the limits: 12 - 5 = 7 becomes 10, and 198 + 5 =
  // 203 becomes 200.
  struct Case {
    std::int64_t from;
    int direction;
    std::int64_t expected;
  } cases[] = {{40, 1, 45}, {40, -1, 35}, {10, -1, 10}, {12, -1, 10}, {200, 1, 200}, {198, 1, 200}};
  for (const auto& c : cases) EXPECT_EQ(StatsSummary::steppedTypingSpeed(c.from, c.direction), c.expected);
  EXPECT_EQ(StatsSummary::typingSpeedLabel(40), "Typing speed: 40 words per minute");
}

TEST(StatsResetModelTest, ResetsOnlyAfterTheConfirmationAndShowsARefusal) {
  auto storage = std::make_shared<testing::RefusableStatsStorage>();
  StatsStore store(storage, &platform::Calendar::current, [](const StatsPersistenceDiagnostic&) {});
  store.record(10, 5, std::nullopt, platform::Date{800000000});
  // The stored bytes are kept to show later that a refused reset changed nothing in storage.
  const auto before = storage->memory.data;
  StatsResetModel reset;

  // Confirming without an open request is ignored and is not counted as a failure either.
  reset.confirmReset(store);
  EXPECT_EQ(store.days().size(), 1u) << "no confirmation, no reset";
  EXPECT_FALSE(reset.failed());

  storage->refuses = true;
  reset.requestReset();
  EXPECT_TRUE(reset.confirmingReset());
  reset.confirmReset(store);
  // The confirmation is used up even when the storage refuses, so another try needs a new request.
  EXPECT_FALSE(reset.confirmingReset());
  EXPECT_TRUE(reset.failed());
  // The refusal leaves the days in memory as well, so store and storage still agree.
  EXPECT_EQ(store.days().size(), 1u);
  EXPECT_EQ(storage->memory.data, before);

  storage->refuses = false;
  reset.requestReset();
  EXPECT_FALSE(reset.failed()) << "pressing Reset Stats… again hides the warning at once";
  // This is the cancel road: the request is withdrawn, and a confirmation that arrives afterwards
  // finds nothing to confirm.
  reset.setConfirmingReset(false);
  reset.confirmReset(store);
  EXPECT_EQ(store.days().size(), 1u) << "cancelled";

  reset.requestReset();
  reset.confirmReset(store);
  EXPECT_FALSE(reset.failed());
  EXPECT_TRUE(store.days().empty());
  // A reset writes an empty state and does not remove the stored data, so the value is still there
  // but holds no day.
  ASSERT_TRUE(storage->memory.data);
  EXPECT_EQ(storage->memory.data->find("\"day\""), std::string::npos);
}

}  // namespace
}  // namespace quedra
