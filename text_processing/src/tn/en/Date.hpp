// Written dates, decades, quarters, era years and bare years (1990s; January 5, 2020;
// 12/25/2020; 2020-01-05; 1Q2020; 500 BC; 1984), and the year reading shared with the
// range and address parsers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text_processing::tn::en::date {

// A year as it is said: 1990 "nineteen ninety", 1905 "nineteen oh five", 2005 "two
// thousand five".
std::string verbalizeYear(std::uint32_t year);

// The full month name of a month word ("Sept.", "jan", "March"), or nothing.
std::optional<std::string_view> parseMonth(std::string_view text);
std::optional<std::string_view> monthNumName(std::uint32_t number);
// A day of 1 to 31, suffixes st, nd, rd, th dropped.
std::optional<std::uint32_t> parseDay(std::string_view text);
std::string_view ordinalWord(std::uint32_t day);
std::optional<std::string_view> pluralizeDecadeWord(std::string_view word);
// The year part of a numeric date: two digits or four.
std::optional<std::string> parseYearField(std::string_view text);
// A date written with a month word: "Dec. 25th", "5 Jan", "January 5, 2020".
std::optional<std::string> parseWordDate(std::string_view text);
std::string withYear(std::string date, const std::optional<std::string>& year, bool comma);

std::optional<std::string> parse(std::string_view text);

}  // namespace text_processing::tn::en::date
