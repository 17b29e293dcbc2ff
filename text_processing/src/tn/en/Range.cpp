/*
 * Turns two-part expressions such as "2+3" or "5-10 km" into words by trying marks in a fixed
 * order: a "mid-" prefix, "+", "x", a single colon, and a hyphen last. The sides of the mark go to
 * the number, money, time, measure or date readers, and joined puts a linking word between the
 * results. Failure travels upwards as an empty optional, so one unreadable side leaves the joined
 * reading empty. A hyphen has several meanings, which dashRange sorts out with its own order of
 * checks.
 */
#include "text_processing/src/tn/en/Range.hpp"

#include <array>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/Cardinal.hpp"
#include "text_processing/src/tn/en/Date.hpp"
#include "text_processing/src/tn/en/Digits.hpp"
#include "text_processing/src/tn/en/Measure.hpp"
#include "text_processing/src/tn/en/Money.hpp"
#include "text_processing/src/tn/en/Telephone.hpp"
#include "text_processing/src/tn/en/Time.hpp"

namespace text_processing::tn::en::range {
namespace {

constexpr std::array<std::string_view, 5> kCurrencyMarks = {"$", "\u00a3", "\u00a5", "\u20a9", "\u20ac"};

bool startsWithCurrency(std::string_view text) {
  for (auto mark : kCurrencyMarks)
    if (startsWith(text, mark)) return true;
  return false;
}

// Drops the "s" and then one leading apostrophe, so "1990s" and "'90s" both come down to digits.
bool isDecade(std::string_view text) {
  if (text.empty() || text.back() != 's') return false;
  text.remove_suffix(1);
  if (!text.empty() && text[0] == '\'') text.remove_prefix(1);
  return isDigits(text);
}

std::optional<std::string> joined(const std::optional<std::string>& left, std::string_view word,
                                  const std::optional<std::string>& right) {
  if (!left || !right) return std::nullopt;
  return *left + " " + std::string(word) + " " + *right;
}

std::optional<std::string> dashRange(std::string_view left, std::string_view right) {
  // Left to the telephone reader: "five five five, zero one two three", never "to".
  if (telephone::isLocalNumber(left, right)) return std::nullopt;
  if (startsWithCurrency(left) && startsWithCurrency(right))
    return joined(money::parse(left), "to", money::parse(right));
  // A bare number is no time, because time::parse wants a colon or an AM/PM mark; in "2-10pm"
  // leftTime is therefore empty while rightTime is set.
  auto leftTime = time::parse(left);
  auto rightTime = time::parse(right);
  if (leftTime && rightTime) return joined(leftTime, "to", rightTime);
  // "2-10pm": an hour before a time shares the time's half of the day.
  if (rightTime && left.size() <= 2 && isDigits(left) && *toU64(left) >= 1 && *toU64(left) <= 12)
    return joined(cardinal::parse(left), "to", rightTime);
  if (auto measure = measure::parse(right)) return joined(cardinal::parse(left), "to", measure);
  if (isDecade(left) && isDecade(right)) return joined(date::parse(left), "to", date::parse(right));
  // A four-digit left side counts as a year: "1990-95" pairs the year with the cardinal 95,
  // "1990-1995" gives two years. Four digits fit in 32 bits, so the casts lose nothing.
  if (left.size() == 4 && isDigits(left) && isDigits(right)) {
    const auto leftYear = date::verbalizeYear(static_cast<std::uint32_t>(*toU64(left)));
    if (right.size() == 4)
      return leftYear + " to " + date::verbalizeYear(static_cast<std::uint32_t>(*toU64(right)));
    return joined(leftYear, "to", cardinal::parse(right));
  }
  return joined(cardinal::parse(left), "to", cardinal::parse(right));
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
  const std::string_view t = text::trim(text);
  // Must run before the hyphen form, which would otherwise cut "mid-1990s" into "mid" and "1990s".
  if (startsWith(t, "mid-")) {
    auto date = date::parse(t.substr(4));
    if (!date) return std::nullopt;
    return "mid " + *date;
  }
  if (const std::size_t plus = t.find('+'); plus != std::string_view::npos) {
    const auto left = text::trim(t.substr(0, plus));
    const auto right = text::trim(t.substr(plus + 1));
    // With both sides present the "+" form is final: a side that fails ends the parse here, and
    // later marks are not tried.
    if (!left.empty() && !right.empty()) return joined(cardinal::parse(left), "plus", cardinal::parse(right));
  }
  if (const std::size_t x = t.find('x'); x != std::string_view::npos) {
    const auto left = text::trim(t.substr(0, x));
    const auto right = text::trim(t.substr(x + 1));
    if (!left.empty() && !right.empty()) {
      // Unlike "+", a failed "x" falls through, since the letter may sit inside a word and a later
      // hyphen can still make a range.
      if (auto result = joined(cardinal::parse(left), "x", cardinal::parse(right))) return result;
    }
  }
  // "a 4:5 ratio", "won 3:2", "16:9": minutes have two digits, so one digit after the colon
  // makes a ratio or a score.
  if (const std::size_t colon = t.find(':'); colon != std::string_view::npos && colon == t.rfind(':')) {
    const auto left = text::trim(t.substr(0, colon));
    const auto right = text::trim(t.substr(colon + 1));
    if (isDigits(left) && right.size() == 1 && isDigit(right[0]))
      return joined(cardinal::parse(left), "to", cardinal::parse(right));
  }
  if (const std::size_t dash = t.find('-'); dash != std::string_view::npos) {
    const auto left = text::trim(t.substr(0, dash));
    const auto right = text::trim(t.substr(dash + 1));
    if (left.empty() || right.empty()) return std::nullopt;
    return dashRange(left, right);
  }
  return std::nullopt;
}

}  // namespace text_processing::tn::en::range
