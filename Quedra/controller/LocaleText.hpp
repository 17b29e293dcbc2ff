// Locale-aware text for the pages: case-folded search, leading user-perceived characters,
// and numbers and dates formatted in the user's current locale (ICU's default locale and
// time zone). Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Date.hpp"

namespace quedra::locale_text {

// `text` holds `query` once both are case-folded; an empty query is in every text. The
// query is used as given (never trimmed).
bool containsIgnoringCase(std::string_view text, std::string_view query);

// The first `count` user-perceived characters of `text` (all of it when shorter).
std::string leadingCharacters(std::string_view text, std::size_t count);

// An integer with the locale's grouping ("1,234").
std::string integer(std::int64_t value);
// A decimal with `minimumFractionDigits` to `maximumFractionDigits` fraction digits and
// grouping, rounded half-even as the formatter does by default.
std::string decimal(double value, int minimumFractionDigits, int maximumFractionDigits);

// Dates in the current time zone.
enum class DateStyle {
  abbreviatedShortTime,  // "Sep 3, 2026, 2:05 PM"
  completeStandardTime,  // "Thursday, September 3, 2026 at 2:05:09 PM"
  monthDay,              // "Sep 3"
};
std::string date(platform::Date date, DateStyle style);

}  // namespace quedra::locale_text
