// The arithmetic behind the Stats page: the calendar days of a range with empty days
// filled in, the totals of a run of days, the per-day chart points of a measure and the
// time-saved figure. Days step by calendar day, so windows across a daylight-saving
// change keep one entry per local day. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Quedra/controller/StatsMeasure.hpp"
#include "Quedra/stores/StatsDay.hpp"
#include "platform/core/Calendar.hpp"
#include "platform/core/Date.hpp"

namespace quedra {

struct StatsTotals {
  std::int64_t words = 0;
  double minutes = 0;  // recording seconds / 60
  std::int64_t dictations = 0;
  std::int64_t apps = 0;  // distinct bundle ids over all the days
  friend bool operator==(const StatsTotals&, const StatsTotals&) = default;
};

struct StatsPoint {
  platform::Date date;  // the start of the bar's day
  double value = 0;
  friend bool operator==(const StatsPoint&, const StatsPoint&) = default;
};

namespace StatsSummary {

StatsTotals totals(const std::vector<StatsDay>& days);

// One day per calendar day of `range` around `today`, oldest first: the stored day of
// that key (the first one when a key repeats) or a zero day. All time spans the earliest
// to the latest parsable stored day, today included.
std::vector<StatsDay> days(const std::vector<StatsDay>& stored, StatsRange range, platform::Date today,
                           const platform::Calendar& calendar);

// One point per day whose key parses, in the days' order; time saved floored per day.
std::vector<StatsPoint> chart(const std::vector<StatsDay>& days, StatsMeasure measure,
                              std::int64_t typingSpeed, const platform::Calendar& calendar);

// words / max(speed, 1) - minutes, never below zero (nor NaN).
double timeSaved(std::int64_t words, double minutes, std::int64_t typingSpeed);

// The tile's value of `measure` over `totals`; time saved floored once for the whole run.
double tileValue(const StatsTotals& totals, StatsMeasure measure, std::int64_t typingSpeed);

// The typing-speed stepper: one step of 5 up (`direction` > 0) or down, within 10...200,
// and its label "Typing speed: 40 words per minute".
std::int64_t steppedTypingSpeed(std::int64_t wordsPerMinute, int direction);
std::string typingSpeedLabel(std::int64_t wordsPerMinute);

// "Words per day, 7 days": the chart's accessibility label.
std::string chartLabel(StatsMeasure measure, StatsRange range);

}  // namespace StatsSummary
}  // namespace quedra
