/*
 * Turns the stored days into what the Stats page draws. `days` picks a window and walks it one
 * calendar day at a time, filling gaps; its result has the form that `totals` and `chart` take,
 * and `tileValue` reads the totals. Nothing is kept between calls. Tiles and bars share
 * `timeSaved` but apply its floor at different levels, so their figures need not add up.
 */
#include "Quedra/controller/StatsSummary.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "Quedra/stores/StatsDayKey.hpp"
#include "Quedra/stores/TypingSpeedPreference.hpp"

namespace quedra::StatsSummary {
namespace {

using Day = platform::Calendar::Day;

bool before(const Day& a, const Day& b) {
  // Compares year, then month, then day, so 2024-12-31 comes before 2025-01-01.
  return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

std::string keyOf(const Day& day) {
  char key[32];
  // Stored days are looked up by string equality, so the zero padding matters: 7 March 2025 must
  // become "2025-03-07".
  std::snprintf(key, sizeof key, "%04d-%02d-%02d", day.year, day.month, day.day);
  return key;
}

// The calendar day `offset` days from `day` (the calendar rolls the fields over).
Day shifted(const Day& day, int offset, const platform::Calendar& calendar) {
  // The sum may leave the month: 1 March with offset -6 asks for day -5, which rolls back to 23
  // February in a 28-day February. If the calendar gives no start, the day comes back unchanged,
  // which the loop in `days` recognises as no progress.
  const auto start = calendar.startOfDay(day.year, day.month, day.day + offset);
  return start ? calendar.day(*start) : day;
}

std::pair<Day, Day> window(const std::vector<StatsDay>& stored, StatsRange range, const Day& today,
                           const platform::Calendar& calendar) {
  switch (range) {
    case StatsRange::sevenDays:
      // Today is one of the seven, hence six days back: on the 14th the window is the 8th to the
      // 14th. The thirty-day range uses 29 for the same reason.
      return {shifted(today, -6, calendar), today};
    case StatsRange::thirtyDays:
      return {shifted(today, -29, calendar), today};
    case StatsRange::allTime:
      break;
  }
  // Starting both ends at today makes an empty store yield a single day, and a stored day later
  // than today moves the end forward.
  Day first = today, last = today;
  for (const auto& day : stored) {
    const auto date = StatsDayKey::date(day.day, calendar);
    if (!date) continue;
    const Day parsed = calendar.day(*date);
    if (before(parsed, first)) first = parsed;
    if (before(last, parsed)) last = parsed;
  }
  return {first, last};
}

}  // namespace

StatsTotals totals(const std::vector<StatsDay>& days) {
  StatsTotals totals;
  // One set for the whole run, so an app used on two days counts once; adding up daily counts
  // would give two.
  std::set<std::string> apps;
  for (const auto& day : days) {
    totals.words += day.words;
    totals.dictations += day.dictations;
    totals.minutes += day.recordingSeconds / 60;
    apps.insert(day.appBundleIdentifiers.begin(), day.appBundleIdentifiers.end());
  }
  totals.apps = static_cast<std::int64_t>(apps.size());
  return totals;
}

std::vector<StatsDay> days(const std::vector<StatsDay>& stored, StatsRange range, platform::Date today,
                           const platform::Calendar& calendar) {
  std::map<std::string, const StatsDay*> byKey;
  // The pointers refer into `stored`, which stays unchanged for the whole call.
  for (const auto& day : stored) byKey.emplace(day.day, &day);  // the first of a key wins
  const auto [first, last] = window(stored, range, calendar.day(today), calendar);
  std::vector<StatsDay> result;
  // Runs while `current` is not after `last`, so the last day is included.
  for (Day current = first; !before(last, current);) {
    const std::string key = keyOf(current);
    const auto found = byKey.find(key);
    // A filled-in day carries its key, since `chart` parses that key to place the bar.
    result.push_back(found != byKey.end() ? *found->second : StatsDay{key, 0, 0, 0, {}});
    const Day next = shifted(current, 1, calendar);
    if (!before(current, next)) break;  // the calendar failed; never loop forever
    current = next;
  }
  return result;
}

double timeSaved(std::int64_t words, double minutes, std::int64_t typingSpeed) {
  // At 40 words per minute, 400 words spoken in 5 minutes save 10 - 5 = 5 minutes, while 100 words
  // in 5 minutes give 2.5 - 5 and so 0. The lower bound of 1 on the speed prevents a division by
  // zero.
  const double saved =
      static_cast<double>(words) / static_cast<double>(std::max<std::int64_t>(typingSpeed, 1)) - minutes;
  return std::isnan(saved) || saved < 0 ? 0 : saved;
}

std::vector<StatsPoint> chart(const std::vector<StatsDay>& days, StatsMeasure measure,
                              std::int64_t typingSpeed, const platform::Calendar& calendar) {
  std::vector<StatsPoint> points;
  for (const auto& day : days) {
    const auto date = StatsDayKey::date(day.day, calendar);
    if (!date) continue;
    double value = 0;
    switch (measure) {
      case StatsMeasure::words:
        value = static_cast<double>(day.words);
        break;
      case StatsMeasure::minutes:
        value = day.recordingSeconds / 60;
        break;
      case StatsMeasure::dictations:
        value = static_cast<double>(day.dictations);
        break;
      case StatsMeasure::timeSaved:
        // Each day is floored by itself, so bars can sum to more than the tile: the two days of
        // the example in `timeSaved` give bars of 5 and 0, but together 500 words in 10 minutes
        // give 2.5.
        value = timeSaved(day.words, day.recordingSeconds / 60, typingSpeed);
        break;
      case StatsMeasure::apps:
        // The set drops an identifier listed twice within the day.
        value = static_cast<double>(
            std::set<std::string>(day.appBundleIdentifiers.begin(), day.appBundleIdentifiers.end()).size());
        break;
    }
    points.push_back({*date, value});
  }
  return points;
}

double tileValue(const StatsTotals& totals, StatsMeasure measure, std::int64_t typingSpeed) {
  switch (measure) {
    case StatsMeasure::words:
      return static_cast<double>(totals.words);
    case StatsMeasure::minutes:
      return totals.minutes;
    case StatsMeasure::dictations:
      return static_cast<double>(totals.dictations);
    case StatsMeasure::timeSaved:
      return timeSaved(totals.words, totals.minutes, typingSpeed);
    case StatsMeasure::apps:
      return static_cast<double>(totals.apps);
  }
  return 0;
}

std::int64_t steppedTypingSpeed(std::int64_t wordsPerMinute, int direction) {
  constexpr std::int64_t kStep = 5;
  // A direction of 0 steps down too. The clamp comes after the step, so 198 stepped up becomes 203
  // and then 200.
  const std::int64_t next = wordsPerMinute + (direction > 0 ? kStep : -kStep);
  return std::clamp(next, TypingSpeedPreference::kMinimum, TypingSpeedPreference::kMaximum);
}

std::string typingSpeedLabel(std::int64_t wordsPerMinute) {
  return "Typing speed: " + std::to_string(wordsPerMinute) + " words per minute";
}

std::string chartLabel(StatsMeasure measure, StatsRange range) {
  return std::string(title(measure)) + " per day, " + std::string(title(range));
}

}  // namespace quedra::StatsSummary
