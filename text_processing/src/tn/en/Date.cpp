/*
 * Turns a written date into spoken words by trying a chain of readers, where the first one that
 * gives a reading wins. parse trims the text and passes it on as a view, and a reader that does
 * not recognise the shape returns nothing, so control falls to the next. The decade and era
 * readers look at the last character at once, so they rely on parse having turned away empty text.
 * Nothing is kept between calls.
 */
#include "text_processing/src/tn/en/Date.hpp"

#include <algorithm>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/Digits.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"

namespace text_processing::tn::en::date {
namespace {

// The bounds are checked on the 64-bit value, before the narrowing cast, so a huge number cannot
// wrap round into the range.
std::optional<std::uint32_t> smallNumber(std::string_view text, std::uint32_t low, std::uint32_t high) {
  auto value = toU64(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// Reads the digits as a year or a two-digit number, then makes only the last word plural: "1990s"
// gives "nineteen ninety", then "nineteen nineties".
std::optional<std::string> decade(std::string_view t) {
  if (t.back() != 's') return std::nullopt;
  std::string text(t);
  // Drops the space of "1990 s", so both spellings go on as "1990s".
  if (text.size() >= 2 && endsWith(text, " s")) text.erase(text.size() - 2, 1);
  if (text.size() <= 1 || text.back() != 's') return std::nullopt;
  std::string_view digits = std::string_view(text).substr(0, text.size() - 1);
  if (!digits.empty() && digits[0] == '\'') digits.remove_prefix(1);
  auto value = toU64(digits);
  if (!value || *value % 10 != 0) return std::nullopt;
  std::string reading;
  // Four digits with a leading zero fail this test and the two-digit one, so they are declined.
  if (digits.size() == 4 && *value >= 1000) {
    reading = verbalizeYear(static_cast<std::uint32_t>(*value));
  } else if (digits.size() == 2) {
    reading = numberToWords(static_cast<std::int64_t>(*value));
  } else {
    return std::nullopt;
  }
  // A reading of one word has no space, and then the whole reading is the word to make plural.
  const std::size_t lastSpace = reading.rfind(' ');
  const std::string_view last = lastSpace == std::string::npos
                                    ? std::string_view(reading)
                                    : std::string_view(reading).substr(lastSpace + 1);
  auto plural = pluralizeDecadeWord(last);
  if (!plural) return std::nullopt;
  return reading.substr(0, reading.size() - last.size()) + std::string(*plural);
}

// Accepts three fields with one kind of separator: month word first, year first, or two numbers
// and a year.
std::optional<std::string> numericDate(std::string_view t) {
  char separator = 0;
  for (char candidate : {'/', '-', '.'}) {
    // Exactly two separators mean that splitAt returns three parts, which makes the fixed indexes
    // 0 to 2 below valid.
    if (std::count(t.begin(), t.end(), candidate) == 2) {
      separator = candidate;
      break;
    }
  }
  if (!separator) return std::nullopt;
  auto parts = splitAt(t, separator);
  for (auto& part : parts) part = text::trim(part);
  // Once the first field is a month word no other order is tried: a bad day or year ends the
  // reading. "Jan/5/20" gives "january fifth twenty".
  if (auto month = parseMonth(parts[0])) {
    auto day = parseDay(parts[1]);
    auto year = parseYearField(parts[2]);
    if (!day || !year) return std::nullopt;
    return std::string(*month) + " " + std::string(ordinalWord(*day)) + " " + *year;
  }
  // A first field of four characters is taken as the year: "2020-01-05" gives "january fifth
  // twenty twenty".
  if (parts[0].size() == 4) {
    auto year = toU64(parts[0]);
    auto month = smallNumber(parts[1], 1, 12);
    auto day = parseDay(parts[2]);
    if (!year || !month || !day) return std::nullopt;
    return std::string(*monthNumName(*month)) + " " + std::string(ordinalWord(*day)) + " " +
           verbalizeYear(static_cast<std::uint32_t>(*year));
  }
  auto year = parseYearField(parts[2]);
  auto first = toU64(parts[0]);
  auto second = toU64(parts[1]);
  if (!year || !first || !second) return std::nullopt;
  // A first number above 12 cannot be a month, so it is the day: "25/12/2020" gives "the twenty
  // fifth of december twenty twenty". When both could be months, the month-first branch below
  // applies, and "3/4/2020" is march fourth.
  if (*first >= 13 && *first <= 31 && *second >= 1 && *second <= 12)
    return "the " + std::string(ordinalWord(static_cast<std::uint32_t>(*first))) + " of " +
           std::string(*monthNumName(static_cast<std::uint32_t>(*second))) + " " + *year;
  if (*first >= 1 && *first <= 12 && *second >= 1 && *second <= 31)
    return std::string(*monthNumName(static_cast<std::uint32_t>(*first))) + " " +
           std::string(ordinalWord(static_cast<std::uint32_t>(*second))) + " " + *year;
  return std::nullopt;
}

// The quarter number must stand before the letter and the year after it: "1Q2020" gives "the first
// quarter of twenty twenty". In "Q1 2020" nothing precedes the letter, so it is declined.
std::optional<std::string> quarter(std::string_view t) {
  const std::size_t q = t.find_first_of("Qq");
  if (q == std::string_view::npos) return std::nullopt;
  auto number = smallNumber(text::trim(t.substr(0, q)), 1, 4);
  const std::string_view year = text::trim(t.substr(q + 1));
  // Two or four checked digits always convert, which is why the result of toU64 is used below
  // without a test.
  if (!number || (year.size() != 2 && year.size() != 4) || !isDigits(year)) return std::nullopt;
  return "the " + std::string(ordinalWord(*number)) + " quarter of " +
         verbalizeYear(static_cast<std::uint32_t>(*toU64(year)));
}

std::optional<std::string> era(std::string_view t) {
  // "AD" or "BC", dotted or not, ends the text.
  const char last = t.back();
  if (last != 'D' && last != 'd' && last != 'C' && last != 'c' && last != '.') return std::nullopt;
  // The mark is whatever follows the last space, so "500 b.c." becomes "BC" once capitals are made
  // and dots erased, while "500BC" is declined.
  const std::size_t space = t.rfind(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string mark = asciiUpper(text::trim(t.substr(space + 1)));
  std::erase(mark, '.');
  if (mark != "AD" && mark != "BC") return std::nullopt;
  auto year = toU64(text::trim(t.substr(0, space)));
  // Larger values would be cut by the 32-bit cast below.
  if (!year || *year > 0xFFFFFFFFULL) return std::nullopt;
  return verbalizeYear(static_cast<std::uint32_t>(*year)) + " " + mark;
}

std::optional<std::string> bareYear(std::string_view t) {
  if (t.size() != 4 || !isDigits(t)) return std::nullopt;
  const auto year = static_cast<std::uint32_t>(*toU64(t));
  // Round hundreds such as 1900 or 2000 are declined when they stand alone, as are numbers outside
  // 1000 to 2099.
  if (year < 1000 || year > 2099 || year % 100 == 0) return std::nullopt;
  return verbalizeYear(year);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
  const std::string_view t = text::trim(text);
  if (t.empty()) return std::nullopt;
  if (auto result = decade(t)) return result;
  // The reading without the article is kept only if it brings its own "the": "the 5 Jan" gives
  // "the fifth of january", but "the Jan 5" would lose its article and is not accepted here.
  if (startsWith(t, "the ")) {
    auto result = parseWordDate(t.substr(4));
    if (result && startsWith(*result, "the ")) return result;
  }
  if (auto result = parseWordDate(t)) return result;
  if (auto result = numericDate(t)) return result;
  if (auto result = quarter(t)) return result;
  if (auto result = era(t)) return result;
  return bareYear(t);
}

}  // namespace text_processing::tn::en::date
