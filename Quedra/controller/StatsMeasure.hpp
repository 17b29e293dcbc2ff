// The Stats page's measures and ranges: what a tile or a bar counts, which calendar days
// a range covers, their titles and the display text of a value. Pure; thread-safe.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quedra {

// In the order of the tiles and of the measure picker.
enum class StatsMeasure { words, minutes, dictations, timeSaved, apps };
inline constexpr std::array<StatsMeasure, 5> kStatsMeasures{StatsMeasure::words, StatsMeasure::minutes,
                                                            StatsMeasure::dictations, StatsMeasure::timeSaved,
                                                            StatsMeasure::apps};

// In the order of the range buttons.
enum class StatsRange { sevenDays, thirtyDays, allTime };
inline constexpr std::array<StatsRange, 3> kStatsRanges{StatsRange::sevenDays, StatsRange::thirtyDays,
                                                        StatsRange::allTime};

std::string_view rawValue(StatsMeasure measure);
std::string_view rawValue(StatsRange range);
std::optional<StatsMeasure> statsMeasureFromRawValue(std::string_view text);
std::optional<StatsRange> statsRangeFromRawValue(std::string_view text);
std::string_view title(StatsMeasure measure);
std::string_view title(StatsRange range);

// The value's text in the current locale: minutes as a decimal of at most one fraction
// digit and " min"; counts rounded half away from zero, with grouping.
std::string formatted(StatsMeasure measure, double value);

}  // namespace quedra
