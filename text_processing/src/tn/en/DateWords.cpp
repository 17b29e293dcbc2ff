// The word tables and small readers of the date parser.
#include <array>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/Date.hpp"
#include "text_processing/src/tn/en/Digits.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"

namespace text_processing::tn::en::date {
namespace {

// The index is the month number minus one, and kShortMonths must keep the same order because
// parseMonth uses one index for both.
constexpr std::array<std::string_view, 12> kMonths = {"january",   "february", "march",    "april",
                                                      "may",       "june",     "july",     "august",
                                                      "september", "october",  "november", "december"};
constexpr std::array<std::string_view, 12> kShortMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                           "jul", "aug", "sep", "oct", "nov", "dec"};
// The index is the day minus one. Quarter numbers are read from this table too.
constexpr std::array<std::string_view, 31> kDayWords = {
    "first",        "second",       "third",          "fourth",        "fifth",        "sixth",
    "seventh",      "eighth",       "ninth",          "tenth",         "eleventh",     "twelfth",
    "thirteenth",   "fourteenth",   "fifteenth",      "sixteenth",     "seventeenth",  "eighteenth",
    "nineteenth",   "twentieth",    "twenty first",   "twenty second", "twenty third", "twenty fourth",
    "twenty fifth", "twenty sixth", "twenty seventh", "twenty eighth", "twenty ninth", "thirtieth",
    "thirty first"};
// Last words that a decade reading can end in, with their plurals. "ten" serves 2010, read as
// "twenty ten" and then "twenty tens".
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kDecades = {
    {{"ten", "tens"},
     {"twenty", "twenties"},
     {"thirty", "thirties"},
     {"forty", "forties"},
     {"fifty", "fifties"},
     {"sixty", "sixties"},
     {"seventy", "seventies"},
     {"eighty", "eighties"},
     {"ninety", "nineties"},
     {"hundred", "hundreds"},
     {"thousand", "thousands"}}};

// The words of a two-digit rest of a year: "oh five" below ten.
std::string restWords(std::uint32_t rest) {
  // A rest of zero must be handled by the caller first, as verbalizeYear does with its "hundred"
  // and "thousand" forms.
  return rest < 10 ? "oh " + numberToWords(rest) : numberToWords(rest);
}

// Whether `text` may hold two or three words once commas and dashes are spaces; only ASCII
// is counted, so a text with other characters is always let through.
bool mayBeWordDate(std::string_view text) {
  std::size_t words = 0;
  bool inWord = false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
    const bool separator = c == ' ' || c == ',' || c == '-' || (c >= '\t' && c <= '\r');
    // The counter rises only on the first character of a word, thanks to the order of the tests,
    // and a fourth word ends the scan early.
    if (!separator && !inWord && ++words > 3) return false;
    inWord = !separator;
  }
  return words >= 2;
}

}  // namespace

// Splits the year into hundreds and a two-digit rest, with special cases tested first. Years below
// 100 are plain numbers, and 905 gives "nine oh five".
std::string verbalizeYear(std::uint32_t year) {
  if (year < 100) return numberToWords(year);
  const std::uint32_t rest = year % 100;
  if (year < 1000) {
    if (rest == 0) return numberToWords(year / 100) + " hundred";
    return numberToWords(year / 100) + " " + restWords(rest);
  }
  // Must come before the test for round hundreds, which 2000 also meets: it would then be "twenty
  // hundred" instead of "two thousand".
  if (year % 1000 == 0) return numberToWords(year / 1000) + " thousand";
  if (rest == 0) return numberToWords(year / 100) + " hundred";
  // Only 2001 to 2009 take this form. 2010 goes on to the pairwise reading, "twenty ten".
  if (year >= 2001 && year <= 2009) return "two thousand " + numberToWords(rest);
  return numberToWords(year / 100) + " " + restWords(rest);
}

// Compares in lower case without trailing dots. The returned view points into the static table, so
// it stays valid after the argument is gone.
std::optional<std::string_view> parseMonth(std::string_view text) {
  const std::string word = text::lower(text::stripSuffixRepeatedly(text::trim(text), "."));
  // The four-letter short form is in neither table, so it needs its own test.
  if (word == "sept") return kMonths[8];
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (word == kMonths[i] || word == kShortMonths[i]) return kMonths[i];
  return std::nullopt;
}

std::optional<std::string_view> monthNumName(std::uint32_t number) {
  if (number < 1 || number > 12) return std::nullopt;
  return kMonths[number - 1];
}

std::optional<std::uint32_t> parseDay(std::string_view text) {
  std::string_view t = text::trim(text);
  // The ending is not matched against the number, so "3th" is read as 3 just like "3rd". An ending
  // with no digits leaves an empty text, which toU64 declines.
  for (std::string_view suffix : {"st", "nd", "rd", "th"}) t = text::stripSuffixRepeatedly(t, suffix);
  auto value = toU64(t);
  if (!value || *value < 1 || *value > 31) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// Expects 1 to 31. The remainder keeps the index inside the table for other values, but the word
// is then that of a different day (32 gives "first"), so callers check the range beforehand.
std::string_view ordinalWord(std::uint32_t day) { return kDayWords[(day - 1) % 31]; }

std::optional<std::string_view> pluralizeDecadeWord(std::string_view word) {
  for (const auto& [one, many] : kDecades)
    if (word == one) return many;
  return std::nullopt;
}

// Does not trim, so the caller must. One, three or more than four digits are declined.
std::optional<std::string> parseYearField(std::string_view text) {
  if (!isDigits(text)) return std::nullopt;
  // A leading zero would be lost in a number, so "05" is spelled digit by digit, while "20" is
  // read as "twenty".
  if (text.size() == 2) return text[0] == '0' ? spellDigits(text) : numberToWords(*toI64(text));
  if (text.size() == 4) return verbalizeYear(static_cast<std::uint32_t>(*toI64(text)));
  return std::nullopt;
}

// Without a year the date comes back unchanged and `comma` has no effect.
std::string withYear(std::string date, const std::optional<std::string>& year, bool comma) {
  if (!year) return date;
  return date + (comma ? ", " : " ") + *year;
}

// Reads "month day" or "day month", each with an optional four-digit year. The cheap word count
// comes first, so most other texts are turned away before a string is built.
std::optional<std::string> parseWordDate(std::string_view text) {
  if (!mayBeWordDate(text)) return std::nullopt;
  // A comma or dash before the month belongs to the text before the date (", Jan 3").
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty() || trimmed.front() == ',' || trimmed.front() == '-') return std::nullopt;
  // Commas and dashes are blanked in a copy, because the search for a comma further down needs the
  // text as written.
  std::string spaced(text);
  for (char& c : spaced)
    if (c == ',' || c == '-') c = ' ';
  const auto words = text::words(spaced);
  if (words.size() != 2 && words.size() != 3) return std::nullopt;
  std::optional<std::string> year;
  if (words.size() == 3) {
    const std::string_view digits = text::stripSuffixRepeatedly(words[2], ".");
    // Requiring four digits keeps a two-digit year out of this reader and guarantees that the
    // conversion below succeeds.
    if (digits.size() != 4 || !isDigits(digits)) return std::nullopt;
    year = verbalizeYear(static_cast<std::uint32_t>(*toI64(digits)));
  }
  // A comma in the writing is carried into the speech: "January 5, 2020" gives "january fifth,
  // twenty twenty", and "5 Jan 2020" gives "the fifth of january twenty twenty".
  const bool comma = text.find(',') != std::string_view::npos;
  // Month first is tried before day first. If the first word is a month, a bad second word ends
  // the reading.
  if (auto month = parseMonth(words[0])) {
    auto day = parseDay(words[1]);
    if (!day) return std::nullopt;
    return withYear(std::string(*month) + " " + std::string(ordinalWord(*day)), year, comma);
  }
  auto day = parseDay(words[0]);
  auto month = parseMonth(words[1]);
  if (!day || !month) return std::nullopt;
  return withYear("the " + std::string(ordinalWord(*day)) + " of " + std::string(*month), year, comma);
}

}  // namespace text_processing::tn::en::date
