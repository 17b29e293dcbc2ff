/*
 * Turns a spoken date phrase into its written form by trying one reading after another and keeping
 * the first that succeeds, so the order in `parse` settles phrases that fit more than one.
 * Matching runs on lower-case text, while the month is copied from the spoken text. Years that
 * stand alone or follow a quarter or a month go through `parseYearNumber`, which is lenient: it
 * takes "twenty five" as 2005. Its callers therefore decide first whether the words may be a year
 * at all. Nothing is kept between calls except constant tables.
 */
#include "text_processing/src/itn/en/Date.hpp"

#include <array>
#include <unordered_map>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/Cardinal.hpp"
#include "text_processing/src/itn/en/Ordinal.hpp"
#include "text_processing/src/itn/en/Table.hpp"

namespace text_processing::itn::en::date {
namespace {

using Words = std::vector<std::string_view>;

// Century words of a year and their base: "nineteen" 1900.
std::optional<std::int64_t> yearCentury(std::string_view word) {
  static const std::unordered_map<std::string_view, std::int64_t> table{
      {"eleven", 1100},  {"twelve", 1200},    {"thirteen", 1300}, {"fourteen", 1400}, {"fifteen", 1500},
      {"sixteen", 1600}, {"seventeen", 1700}, {"eighteen", 1800}, {"nineteen", 1900}, {"twenty", 2000}};
  return lookup(table, word);
}

// Century words before a decade ending: "nineteen" 19 in *nineteen eighties*.
std::optional<std::int64_t> decadeCentury(std::string_view words) {
  // The key is everything before the decade word, not just one word, so "twenty one" can match:
  // *twenty one eighties* is 2180s.
  static const std::unordered_map<std::string_view, std::int64_t> table{
      {"ten", 10},      {"eleven", 11},   {"twelve", 12},  {"thirteen", 13},
      {"fourteen", 14}, {"fifteen", 15},  {"sixteen", 16}, {"seventeen", 17},
      {"eighteen", 18}, {"nineteen", 19}, {"twenty", 20},  {"twenty one", 21}};
  return lookup(table, words);
}

// The day digits of an ordinal: "21st" gives "21".
std::optional<std::string> ordinalDay(std::string_view words) {
  auto written = ordinal::parse(words);
  if (!written) return std::nullopt;
  std::string digits;
  for (char c : *written) {
    if (text::isAsciiDigit(c)) digits += c;
  }
  return digits;
}

// The first word as spoken, so that the month keeps its letter case.
std::string spokenFirstWord(const text::Phrase& phrase) {
  const auto words = text::words(phrase.spoken());
  return words.empty() ? std::string() : std::string(words[0]);
}

// The year is required: once a prefix matches, an unreadable rest gives nothing.
std::optional<std::string> quarter(std::string_view lower) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kQuarters{
      {{"first quarter of ", "Q1"},
       {"second quarter of ", "Q2"},
       {"third quarter of ", "Q3"},
       {"fourth quarter of ", "Q4"}}};
  // 17 is the length of "first quarter of ", the shortest prefix, so a shorter text cannot match.
  if (lower.size() < 17) return std::nullopt;
  for (const auto& [prefix, label] : kQuarters) {
    if (!lower.starts_with(prefix)) continue;
    auto year = parseYearNumber(lower.substr(prefix.size()));
    if (!year) return std::nullopt;
    return std::string(label) + " " + std::to_string(*year);
  }
  return std::nullopt;
}

// The number before the ending is read as two groups first and as one number second. The era label
// follows the digits without a space.
std::optional<std::string> era(std::string_view lower) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kEras{
      {{" b c", "BC"}, {" bc", "BC"}, {" a d", "AD"}, {" ad", "AD"}}};
  for (const auto& [ending, written] : kEras) {
    if (!lower.ends_with(ending)) continue;
    const std::string_view numberPart = lower.substr(0, lower.size() - ending.size());
    const auto words = text::words(numberPart);
    std::optional<std::int64_t> value;
    // Two groups make hundreds and units, which the standard reading refuses: *seven fifty three b
    // c* has 7 and 53, so 7 * 100 + 53 = 753BC. The first word alone is the hundreds; both groups
    // must stay within two digits.
    if (words.size() >= 2) {
      auto first = cardinal::wordsToInt64(words[0]);
      auto rest = cardinal::wordsToInt64(text::join(words, 1));
      if (first && *first >= 1 && *first <= 99 && rest && *rest >= 0 && *rest <= 99)
        value = *first * 100 + *rest;
    }
    // Reached when the groups do not fit, as in *five hundred b c*, where the number is read
    // whole.
    if (!value) value = cardinal::wordsToInt64(numberPart);
    if (!value) return std::nullopt;
    return std::to_string(*value) + std::string(written);
  }
  return std::nullopt;
}

// The century and the decade are joined as text, not added: "19" and "80" make 1980s.
std::optional<std::string> decade(std::string_view lower) {
  static constexpr std::array<std::pair<std::string_view, int>, 8> kDecades{{{"twenties", 20},
                                                                             {"thirties", 30},
                                                                             {"forties", 40},
                                                                             {"fifties", 50},
                                                                             {"sixties", 60},
                                                                             {"seventies", 70},
                                                                             {"eighties", 80},
                                                                             {"nineties", 90}}};
  for (const auto& [ending, value] : kDecades) {
    if (!lower.ends_with(ending)) continue;
    const std::string_view numberPart = text::trim(lower.substr(0, lower.size() - ending.size()));
    // A decade word alone has no century: *eighties* is 80s.
    if (numberPart.empty()) return std::to_string(value) + "s";
    auto century = decadeCentury(numberPart);
    if (!century) return std::nullopt;
    return std::to_string(*century) + std::to_string(value) + "s";
  }
  return std::nullopt;
}

// *the fifth of May*, *the fifth of May twenty twenty four*.
std::optional<std::string> dayOfMonth(const text::Phrase& phrase) {
  const std::string_view lower = phrase.lower();
  if (!lower.starts_with("the ")) return std::nullopt;
  const std::string_view after = lower.substr(4);
  const auto of = after.find(" of ");
  if (of == std::string_view::npos) return std::nullopt;
  auto day = ordinalDay(after.substr(0, of));
  if (!day) return std::nullopt;
  const auto rest = text::words(after.substr(of + 4));
  if (rest.empty()) return std::nullopt;
  auto month = findMonth(rest[0]);
  if (!month) return std::nullopt;
  std::string written(*month);
  // The month was matched in lower case; the first spoken word equal to it supplies the letter
  // case. The lower-case name stays if none is found.
  for (auto word : text::words(phrase.spoken())) {
    if (text::lower(word) == *month) {
      written = std::string(word);
      break;
    }
  }
  if (rest.size() == 1) return *day + " " + written;
  // Words after the month must all read as a year, otherwise the whole phrase is refused rather
  // than written without them.
  auto year = parseYearNumber(text::join(rest, 1));
  if (!year) return std::nullopt;
  return *day + " " + written + " " + std::to_string(*year);
}

// A day of the month said as a number: one to thirty one.
std::optional<std::int64_t> cardinalDay(std::string_view words) {
  auto day = cardinal::wordsToInt64(words);
  if (day && *day >= 1 && *day <= 31) return day;
  return std::nullopt;
}

// *June two thousand*. A month followed by a number that can be a day is a day, not a year:
// *May twenty five* is May 25.
std::optional<std::string> monthAndYear(const Words& words, const std::string& month) {
  const std::string rest = text::join(words, 1);
  // This test has to come before the year reading, which would take the "twenty five" of *May
  // twenty five* as 2005.
  if (cardinalDay(rest)) return std::nullopt;
  auto year = parseYearNumber(rest);
  if (!year) return std::nullopt;
  return month + " " + std::to_string(*year);
}

// *May fifth*, *May twenty first twenty twenty four*, *May five*, *May twenty five twenty twenty*.
std::optional<std::string> monthAndDay(const Words& words, const std::string& month) {
  // Ordinals are tried before plain numbers, shortest first. A day is accepted only if it ends the
  // phrase or a year follows it; otherwise a longer day is tried.
  for (std::size_t length = 1; length <= 3 && 1 + length <= words.size(); ++length) {
    auto day = ordinalDay(text::join(words, 1, 1 + length));
    if (!day) continue;
    if (1 + length == words.size()) return month + " " + *day;
    if (auto year = parseYearNumber(text::join(words, 1 + length))) {
      return month + " " + *day + " " + std::to_string(*year);
    }
  }
  // In *May twenty five twenty twenty*, day 20 leaves "five twenty twenty", which is no year, so
  // the loop goes on to day 25 and year 2020.
  for (std::size_t length = 1; length <= 2 && 1 + length <= words.size(); ++length) {
    auto day = cardinalDay(text::join(words, 1, 1 + length));
    if (!day) continue;
    if (1 + length == words.size()) return month + " " + std::to_string(*day);
    if (auto year = parseYearNumber(text::join(words, 1 + length))) {
      return month + " " + std::to_string(*day) + " " + std::to_string(*year);
    }
  }
  return std::nullopt;
}

// Ten counts here too, so that *twenty ten* can be a year.
bool isTeen(std::string_view word) {
  auto value = cardinal::onesValue(word);
  return value && *value >= 10;
}

// Stricter than `parseYearNumber`, because without a month or quarter beside it a phrase may be an
// ordinary number.
std::optional<std::string> yearAlone(std::string_view lower) {
  std::optional<std::int64_t> year;
  // Both prefixes are 12 characters long, so the bare *two thousand* is already taken as a year.
  if (lower.size() > 11 && (lower.starts_with("two thousand") || lower.starts_with("one thousand"))) {
    year = parseYearNumber(lower);
  } else {
    const std::string_view first = text::firstWord(lower);
    auto firstValue = cardinal::onesValue(first);
    const bool elevenToNineteen = firstValue && *firstValue >= 11;
    if (!elevenToNineteen && first != "twenty") return std::nullopt;
    const auto words = text::words(lower);
    if (words.size() == 2) {
      const bool secondTeen = isTeen(words[1]);
      const bool secondTens = cardinal::tensValue(words[1]).has_value();
      // *nineteen eighty* and *twenty ten* pass. *twenty five* does not, since its second word is
      // neither a teen nor a tens word, and neither does *twenty twenty*, since after "twenty"
      // only a teen is accepted.
      if ((secondTeen || secondTens) && (elevenToNineteen || (words[0] == "twenty" && secondTeen))) {
        year = parseYearNumber(lower);
      }
    } else if (words.size() >= 3) {
      year = parseYearNumber(lower);
    }
  }
  if (!year) return std::nullopt;
  return std::to_string(*year);
}

}  // namespace

// The returned view points into the constant table, so it stays valid after the argument is gone.
std::optional<std::string_view> findMonth(std::string_view word) {
  static constexpr std::array<std::string_view, 12> kMonths{"january",   "february", "march",    "april",
                                                            "may",       "june",     "july",     "august",
                                                            "september", "october",  "november", "december"};
  for (auto month : kMonths) {
    if (word == month) return month;
  }
  return std::nullopt;
}

// Tries a thousand prefix, then a century word with the years after it, then the whole phrase as
// one number.
std::optional<std::int64_t> parseYearNumber(std::string_view text) {
  const auto words = text::words(text);
  if (words.empty()) return std::nullopt;
  for (auto [prefix, base] :
       {std::pair<std::string_view, std::int64_t>{"two thousand", 2000}, {"one thousand", 1000}}) {
    // The prefix is 12 characters, the same offset used to cut it off below. Once it matches, the
    // other readings are not tried.
    if (text.size() < 12 || !text.starts_with(prefix)) continue;
    std::string_view rest = text::trim(text.substr(12));
    rest = text::trim(text::stripPrefixRepeatedly(rest, "and "));
    if (rest.empty()) return base;
    auto value = cardinal::wordsToInt64(rest);
    std::int64_t year = 0;
    // The remainder can be any 64-bit value, so the sum is checked for overflow.
    if (!value || __builtin_add_overflow(base, *value, &year)) return std::nullopt;
    return year;
  }
  if (words.size() >= 2) {
    if (auto base = yearCentury(words[0])) {
      const std::string rest = text::join(words, 1);
      std::optional<std::int64_t> value;
      // The zero word is skipped and the rest added to the century: *nineteen oh five* is 1900 +
      // 5. If that does not read, the words are tried again with it included.
      if (rest.starts_with("oh ") || rest.starts_with("o ")) {
        value = cardinal::wordsToInt64(rest.substr(rest.find(' ') + 1));
        std::int64_t year = 0;
        if (value && !__builtin_add_overflow(*base, *value, &year)) return year;
      }
      value = cardinal::wordsToInt64(rest);
      // The bound keeps the sum inside the century; a larger remainder leaves the phrase to the
      // reading below.
      if (value && *value >= 0 && *value < 100) return *base + *value;
    }
  }
  auto value = cardinal::wordsToInt64(text);
  // Digit runs arrive here too: *one nine eight four* is 1984. Numbers below 100 are not years.
  if (value && *value >= 100 && *value <= 9999) return value;
  return std::nullopt;
}

std::optional<std::string> parse(std::string_view text) {
  const text::Phrase phrase(text);
  const std::string_view lower = phrase.lower();
  if (lower.empty()) return std::nullopt;
  if (auto written = quarter(lower)) return written;
  if (auto written = era(lower)) return written;
  if (auto written = decade(lower)) return written;
  if (auto written = dayOfMonth(phrase)) return written;
  if (findMonth(text::firstWord(lower))) {
    const auto words = text::words(lower);
    if (words.size() >= 2) {
      const std::string month = spokenFirstWord(phrase);
      // Month and year must come before month and day: the latter would split *May twenty twenty
      // four* into day 20 and year 2004 instead of giving May 2024.
      if (auto written = monthAndYear(words, month)) return written;
      if (auto written = monthAndDay(words, month)) return written;
    }
  }
  // A phrase that starts with a month gets nothing here, because the first word must be a number
  // word.
  return yearAlone(lower);
}

}  // namespace text_processing::itn::en::date
