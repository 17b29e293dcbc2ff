/*
 * Feeds hand-made days and dictations with known answers into the Stats arithmetic. Stored days go
 * through StatsSummary::days, which cuts or fills them to a range, and the result goes on to
 * totals and chart. The day-boundary check puts a StatsStore in front of that path, so the key a
 * dictation is filed under and the key the page looks up have to agree. Calendar and current
 * instant are passed in, so apart from one check of the local time zone the results do not depend
 * on the machine.
 */
#include "Quedra/selftest/checks/StatsValueChecks.hpp"

#include <ctime>

#include "Quedra/controller/StatsMeasure.hpp"
#include "Quedra/controller/StatsSummary.hpp"
#include "Quedra/selftest/harness/HistoryFixture.hpp"
#include "Quedra/selftest/harness/RunFolder.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/stores/StatsDayKey.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Quedra/stores/TypingSpeedPreference.hpp"
#include "platform/core/UserDefaults.hpp"

namespace quedra::selftest {
namespace {

// std::tm counts years from 1900 and months from 0, so 2026-10-02 goes in as year 126 and month 9.
// timegm reads the fields as UTC, where mktime would apply the machine's zone; the subtraction
// moves the result from the Unix epoch to Date's own reference point.
platform::Date utcInstant(int year, int month, int day, int hour, int minute) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  return platform::Date{static_cast<double>(timegm(&fields)) - platform::Date::kReferenceFromUnixEpoch};
}

StatsDay zeroDay(std::string key) { return StatsDay{std::move(key), 0, 0, 0, {}}; }

std::vector<std::string> keys(const std::vector<StatsDay>& days) {
  std::vector<std::string> out;
  for (const auto& day : days) out.push_back(day.day);
  return out;
}

std::string describe(const StatsTotals& totals) {
  return "words " + std::to_string(totals.words) + ", minutes " + std::to_string(totals.minutes) +
         ", dictations " + std::to_string(totals.dictations) + ", apps " + std::to_string(totals.apps);
}

// Shows a range as "2026-09-03…2026-10-02 (30)". The dash stands for an end of an empty list,
// where front and back would be undefined.
std::string span(const std::vector<StatsDay>& days) {
  return (days.empty() ? "-" : days.front().day) + "\u2026" + (days.empty() ? "-" : days.back().day) + " (" +
         std::to_string(days.size()) + ")";
}

const StatsStore::DiagnosticSink ignore = [](const StatsPersistenceDiagnostic&) {};

void checkTotals(SelfTestRun& run) {
  // com.example.notes appears on two days but counts once, so three app entries give 2 apps.
  const std::vector<StatsDay> days{{"2026-09-01", 120, 90.0, 3, {"com.example.mail", "com.example.notes"}},
                                   {"2026-09-04", 30, 30.0, 1, {"com.example.notes"}},
                                   {"2026-09-05", 5, 6.0, 1, {}}};
  const auto totals = StatsSummary::totals(days);
  // The expected minutes repeat the per-day quotients 1.5 + 0.5 + 0.1 in day order instead of the
  // literal 2.1, because a floating-point sum can differ from a literal in its last bit.
  expect(totals == StatsTotals{155, 90.0 / 60 + 30.0 / 60 + 6.0 / 60, 5, 2},
         "Stats totals sum words, minutes, dictations, and distinct apps, got " + describe(totals));
  expect(StatsSummary::totals({}) == StatsTotals{}, "No Stats days total zero");
  expect(StatsSummary::totals({zeroDay("2026-09-01")}) == StatsTotals{}, "A zero day adds nothing");
  run.pass("Stats totals — sums, seconds as minutes, apps used as a distinct union across days, empty");
}

void checkRanges(SelfTestRun& run) {
  const auto utc = platform::Calendar::gregorian("UTC");
  const auto today = utcInstant(2026, 10, 2, 23, 59);
  const std::vector<StatsDay> stored{{"2026-08-01", 7, 6.0, 1, {"com.example.old"}},
                                     {"2026-09-03", 11, 12.0, 2, {}},
                                     {"2026-09-30", 20, 30.0, 2, {"com.example.notes"}},
                                     {"2026-10-02", 4, 3.0, 1, {"com.example.notes"}}};
  const auto week = StatsSummary::days(stored, StatsRange::sevenDays, today, utc);
  const std::vector<std::string> weekKeys{"2026-09-26", "2026-09-27", "2026-09-28", "2026-09-29",
                                          "2026-09-30", "2026-10-01", "2026-10-02"};
  expect(
      keys(week) == weekKeys,
      "7 days are the seven local days ending today, across a month boundary, got " + quotedList(keys(week)));
  expect(week[0] == zeroDay("2026-09-26") && week[5] == zeroDay("2026-10-01"),
         "Days without dictation are zero days");
  // Only 30 September and 2 October have counts within the week: 20 + 4 words, 2 + 1 dictations,
  // and one app shared by both.
  const auto weekTotals = StatsSummary::totals(week);
  expect(weekTotals == StatsTotals{24, 0.0 + 30.0 / 60 + 3.0 / 60, 3, 1},
         "7 days total only their own days, got " + describe(weekTotals));
  // 28 days from 3 to 30 September and 2 in October make 30, so the stored 3 September is just
  // inside the range; 11 + 20 + 4 words give 35, while the 7 of 1 August drop out.
  const auto month = StatsSummary::days(stored, StatsRange::thirtyDays, today, utc);
  expect(month.size() == 30 && month.front().day == "2026-09-03" && month.back().day == "2026-10-02",
         "30 days are the thirty local days ending today, got " + span(month));
  expect(StatsSummary::totals(month).words == 35,
         "30 days exclude older days" + got(StatsSummary::totals(month).words));
  // 31 days of August, 30 of September and 2 of October make 63, so the gaps between stored days
  // are filled here too.
  const auto all = StatsSummary::days(stored, StatsRange::allTime, today, utc);
  expect(all.size() == 63 && all.front().day == "2026-08-01" && all.back().day == "2026-10-02",
         "All time runs from the first stored day to today, got " + span(all));
  expect(StatsSummary::totals(all) == StatsSummary::totals(stored), "All time totals are every stored count");
  const auto emptyWeek = StatsSummary::days({}, StatsRange::sevenDays, today, utc);
  expect(emptyWeek.size() == 7 && StatsSummary::totals(emptyWeek) == StatsTotals{},
         "With no Stats, 7 days are seven zero days");
  expect(StatsSummary::days({}, StatsRange::allTime, today, utc) == std::vector{zeroDay("2026-10-02")},
         "With no Stats, All time is today as a zero day");
  // The range has to end at the later of today and the last stored day; ending it at today would
  // lose the 9 words and give 42 instead of 51.
  auto later = stored;
  later.push_back({"2026-10-04", 9, 0.0, 1, {}});
  const auto withLater = StatsSummary::days(later, StatsRange::allTime, today, utc);
  expect(withLater.back().day == "2026-10-04" && StatsSummary::totals(withLater).words == 51,
         "All time keeps a stored day after today, as after a clock change");
  run.pass(
      "Stats ranges — 7 and 30 days ending today with zero days, month boundary, All time from the first "
      "day, empty");
}

void checkDayBoundaries(SelfTestRun& run) {
  const auto losAngeles = platform::Calendar::gregorian("America/Los_Angeles");
  StatsStore store(
      std::make_shared<InMemoryStatsStorage>(), [losAngeles] { return losAngeles; }, ignore);
  // In Los Angeles the March instants are at UTC-7: 06:30 is 23:30 on the 10th and 07:30 is 00:30
  // on the 11th. Daylight saving ends on 1 November 2026, so 07:30 UTC is 00:30 that day at UTC-7,
  // but one day later it is 23:30 at UTC-8, still 1 November. That day therefore collects 3 + 4 =
  // 7 words, and the dictation at 08:30 UTC is the first of 2 November.
  const struct {
    platform::Date at;
    std::int64_t words;
  } dictations[] = {{utcInstant(2026, 3, 11, 6, 30), 1},
                    {utcInstant(2026, 3, 11, 7, 30), 2},
                    {utcInstant(2026, 11, 1, 7, 30), 3},
                    {utcInstant(2026, 11, 2, 7, 30), 4},
                    {utcInstant(2026, 11, 2, 8, 30), 5}};
  for (const auto& each : dictations) store.record(each.words, 1.0, std::nullopt, each.at);
  std::vector<std::string> filed;
  for (const auto& day : store.days()) filed.push_back(day.day + ":" + std::to_string(day.words));
  expect(filed == std::vector<std::string>{"2026-03-10:1", "2026-03-11:2", "2026-11-01:7", "2026-11-02:5"},
         "Dictations are filed under their local day around midnight and on a daylight-saving day, got " +
             quotedList(filed));
  // 1 November lasts 25 hours here. Stepping on from its midnight by 24 hours would land at 23:00
  // of the same day and repeat its key, so the range has to step by calendar day.
  const auto week =
      StatsSummary::days(store.days(), StatsRange::sevenDays, utcInstant(2026, 11, 2, 8, 30), losAngeles);
  expect(keys(week) == std::vector<std::string>{"2026-10-27", "2026-10-28", "2026-10-29", "2026-10-30",
                                                "2026-10-31", "2026-11-01", "2026-11-02"},
         "7 days across the daylight-saving change are seven local days, got " + quotedList(keys(week)));
  expect(StatsSummary::totals(week).words == 12,
         "The page finds the days the store filed" + got(StatsSummary::totals(week).words));
  std::vector<double> bars;
  for (const auto& point : StatsSummary::chart(week, StatsMeasure::words, 40, losAngeles))
    bars.push_back(point.value);
  expect(bars == std::vector<double>{0, 0, 0, 0, 0, 7, 5}, "The chart has one bar per local day");

  StatsStore local(std::make_shared<InMemoryStatsStorage>(), &platform::Calendar::current, ignore);
  // Noon UTC falls on 2 or 3 November in zones from UTC-12 to UTC+14, so the prefix test does not
  // depend on where the machine is; the comparison with StatsDayKey pins the exact day.
  const auto noon = utcInstant(2026, 11, 2, 12, 0);
  local.record(1, 1.0, std::nullopt, noon);
  const auto key = local.days().empty() ? std::string("-") : local.days().front().day;
  expect(key.rfind("2026-11-0", 0) == 0 && key == StatsDayKey::key(noon, platform::Calendar::current()),
         "The store's default day key is a Gregorian date in this computer's time zone, got " + key);
  expect(!StatsDayKey::date("2026-13-40", losAngeles) && !StatsDayKey::date("today", losAngeles) &&
             StatsDayKey::date("2026-11-01", losAngeles),
         "A malformed Stats day key is no day");
  run.pass(
      "Stats days — local days near midnight and across daylight saving, filed and read by the one day key, "
      "Gregorian, malformed keys rejected");
}

void checkTimeSaved(SelfTestRun& run) {
  const std::vector<StatsDay> day{{"2026-09-01", 400, 120.0, 4, {"com.example.notes"}}};
  const auto t = StatsSummary::totals(day);
  // Typing time less dictation time: 400 / 40 - 2 = 8, and at 80 WPM 400 / 80 - 2 = 3. For 10
  // words in 5 minutes the formula gives 0.25 - 5, which is cut off at 0.
  expect(StatsSummary::timeSaved(t.words, t.minutes, 40) == 8,
         "At 40 WPM, 400 words in 2 minutes save 8 minutes");
  expect(StatsSummary::timeSaved(t.words, t.minutes, 80) == 3, "At 80 WPM the same counts save 3 minutes");
  expect(StatsSummary::timeSaved(10, 5, 40) == 0, "Time saved is never below zero");

  // The preference over a scratch settings file, as the application reads and writes it.
  const auto folder = RunFolder::scratch(run, "quedra-typing-speed-");
  std::filesystem::create_directories(folder);
  platform::UserDefaults defaults(folder / "settings.json");
  // Declared before `speed`, whose signal handler holds a reference to it, so that it is destroyed
  // later.
  std::vector<std::int64_t> written;
  TypingSpeedPreference speed(defaults);
  speed.wordsPerMinuteChanged.connect([&](std::int64_t value) { written.push_back(value); });
  expect(
      speed.wordsPerMinute() == 40 && written.empty() && !defaults.value(TypingSpeedPreference::kDefaultsKey),
      "The typing speed defaults to 40 WPM and reading it writes nothing");
  speed.setWordsPerMinute(65);
  expect(speed.wordsPerMinute() == 65 && defaults.integer(TypingSpeedPreference::kDefaultsKey) == 65,
         "A changed typing speed is saved as a preference");
  expect(StatsSummary::timeSaved(t.words, t.minutes, speed.wordsPerMinute()) == 400.0 / 65 - 2,
         "Time saved is recalculated at the changed speed");
  expect(StatsSummary::totals(day) == t, "Changing the speed changes no stored count");
  // A second object over the same defaults, so the 65 has to come from the stored value and not
  // from a copy held by `speed`.
  expect(TypingSpeedPreference(defaults).wordsPerMinute() == 65, "The saved typing speed is read back");
  speed.setWordsPerMinute(500);
  expect(speed.wordsPerMinute() == 200 && defaults.integer(TypingSpeedPreference::kDefaultsKey) == 200,
         "A typing speed above the range is clamped");
  speed.setWordsPerMinute(0);
  expect(speed.wordsPerMinute() == 10,
         "A typing speed below the range is clamped, so the formula never divides by zero");
  // The speed is already 10 from the clamped 0, so the next set must not raise the change signal;
  // the count of signals stands in for writes.
  const auto writes = written.size();
  speed.setWordsPerMinute(10);
  expect(written.size() == writes, "Setting the same speed writes nothing");
  // Stored directly, past the setter's clamp, as an edited settings file could hold it, so the
  // limit has to apply on reading too.
  defaults.set(TypingSpeedPreference::kDefaultsKey, std::int64_t{3});
  expect(TypingSpeedPreference(defaults).wordsPerMinute() == 10, "A stored speed out of range reads clamped");
  run.pass(
      "Stats time saved — the formula at 40 WPM and a changed speed, never below zero, saved preference, "
      "recalculated from the same counts");
}

}  // namespace

void checkStatsValues(SelfTestRun& run) {
  checkTotals(run);
  checkRanges(run);
  checkDayBoundaries(run);
  checkTimeSaved(run);
}

}  // namespace quedra::selftest
