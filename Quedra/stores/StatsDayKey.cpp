/*
 * Converts between moments and day keys by way of a calendar. `date` parses leniently into three
 * numbers and then formats the result with `key` again, so the comparison at the end, not the
 * parsing, decides which texts are accepted.
 */
#include "Quedra/stores/StatsDayKey.hpp"

#include <charconv>
#include <cstdio>
#include <vector>

namespace quedra {
namespace {

// A decimal integer of digits with an optional leading "+"; nullopt otherwise.
std::optional<int> parseField(std::string_view piece) {
  // std::from_chars takes no leading plus sign, so it is removed first.
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty() || piece.front() == '-') return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // Parsing stops at the first non-digit, so "12x" is caught by the end position and an int
  // overflow by the error code.
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string StatsDayKey::key(platform::Date date, const platform::Calendar& calendar) {
  const auto day = calendar.day(date);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
  return text;
}

std::optional<platform::Date> StatsDayKey::date(std::string_view key, const platform::Calendar& calendar) {
  std::vector<int> fields;
  std::string_view rest = key;
  while (!rest.empty()) {
    const auto dash = rest.find('-');
    const auto piece = rest.substr(0, dash);
    // Empty and non-numeric pieces are skipped: "2026--11-01" still yields three fields and is
    // refused only by the round trip below.
    if (!piece.empty()) {
      if (const auto field = parseField(piece)) fields.push_back(*field);
    }
    if (dash == std::string_view::npos) break;
    rest.remove_prefix(dash + 1);
  }
  if (fields.size() != 3) return std::nullopt;
  const auto start = calendar.startOfDay(fields[0], fields[1], fields[2]);
  // The round trip rejects whatever the calendar would roll over or `key` would not write.
  if (!start || StatsDayKey::key(*start, calendar) != key) return std::nullopt;
  return start;
}

}  // namespace quedra
