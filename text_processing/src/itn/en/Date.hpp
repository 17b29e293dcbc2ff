// Spoken dates and years: quarters (Q1 2024), eras (500BC), decades (1980s), days of a month
// (May 5, 5 May 2024), month and year (June 2000) and years alone (1984).
//
// Stateless; safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text_processing::itn::en::date {

std::optional<std::string> parse(std::string_view text);

// The month a lower-case word names ("may" gives "may"); nothing for any other word.
std::optional<std::string_view> findMonth(std::string_view word);

// The year a lower-case phrase reads as: *two thousand and five* 2005, *nineteen oh five*
// 1905, *nineteen eighty four* 1984, or any number from 100 to 9999.
std::optional<std::int64_t> parseYearNumber(std::string_view text);

}  // namespace text_processing::itn::en::date
