/*
 * Maps measures and ranges to their stored names and titles through tables indexed by enum value,
 * finds them again by name, and formats values for display. The name lookups go through
 * `rawValue`, so both directions share one table.
 */
#include "Quedra/controller/StatsMeasure.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "Quedra/controller/LocaleText.hpp"

namespace quedra {
namespace {

// Entries must keep the order of the enum in the header: value 3, `timeSaved`, picks "timeSaved"
// here and "Time saved" below. Indexing is unchecked, so a new enumerator needs an entry in both
// arrays.
constexpr std::array<std::string_view, 5> kMeasureRaw{"words", "minutes", "dictations", "timeSaved", "apps"};
constexpr std::array<std::string_view, 5> kMeasureTitles{"Words", "Minutes dictated", "Dictations",
                                                         "Time saved", "Apps used"};
constexpr std::array<std::string_view, 3> kRangeRaw{"sevenDays", "thirtyDays", "allTime"};
constexpr std::array<std::string_view, 3> kRangeTitles{"7 days", "30 days", "All time"};

std::int64_t roundedCount(double value) {
  const double rounded = std::round(value);  // halves away from zero
  // NaN fails both comparisons below, so it has to be caught before the cast.
  if (std::isnan(rounded)) return 0;
  // Casting a double outside the int64 range is undefined; the limit sits just under 2^63, about
  // 9.22e18.
  if (rounded >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (rounded <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

}  // namespace

std::string_view rawValue(StatsMeasure measure) { return kMeasureRaw[static_cast<std::size_t>(measure)]; }
std::string_view rawValue(StatsRange range) { return kRangeRaw[static_cast<std::size_t>(range)]; }
std::string_view title(StatsMeasure measure) { return kMeasureTitles[static_cast<std::size_t>(measure)]; }
std::string_view title(StatsRange range) { return kRangeTitles[static_cast<std::size_t>(range)]; }

std::optional<StatsMeasure> statsMeasureFromRawValue(std::string_view text) {
  // The match is exact and case-sensitive: "words" is found, "Words" gives nullopt.
  for (const auto measure : kStatsMeasures)
    if (rawValue(measure) == text) return measure;
  return std::nullopt;
}

std::optional<StatsRange> statsRangeFromRawValue(std::string_view text) {
  for (const auto range : kStatsRanges)
    if (rawValue(range) == text) return range;
  return std::nullopt;
}

std::string formatted(StatsMeasure measure, double value) {
  switch (measure) {
    case StatsMeasure::minutes:
    case StatsMeasure::timeSaved:
      return locale_text::decimal(value, 0, 1) + " min";
    case StatsMeasure::words:
    case StatsMeasure::dictations:
    case StatsMeasure::apps:
      break;
  }
  return locale_text::integer(roundedCount(value));
}

}  // namespace quedra
