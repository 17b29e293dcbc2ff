/*
 * Turns the content of a say-as element into words by dispatching on a normalized kind name.
 * interpret trims the content and passes it to one helper per kind; the helpers pull integers out
 * of the text and leave the wording of numbers to EnglishNumberWords. The date, time and fraction
 * helpers hand their input back when the numbers they need are missing, so a caller gets no
 * separate failure signal. The only shared state is the set of constant patterns, each built on
 * first use.
 */
#include "Rivulet/tts/common/SayAsInterpreter.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "Rivulet/core/TextTrim.hpp"
#include "Rivulet/tts/common/EnglishNumberWords.hpp"
#include "Rivulet/tts/common/detail/TtsCharacters.hpp"
#include "Rivulet/tts/common/detail/TtsRegex.hpp"
#include "platform/core/TextPieces.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::SayAsInterpreter {
namespace {

using tts_detail::parseStrictInteger;
using tts_detail::TtsRegex;

// Entry 0 is a filler, so a month number from 1 to 12 is its own index. formatDate checks that
// range before it looks a name up.
constexpr std::array<std::string_view, 13> kMonthNames = {
    "",     "January", "February",  "March",   "April",    "May",     "June",
    "July", "August",  "September", "October", "November", "December"};

const TtsRegex& digitPattern() {
  static const TtsRegex pattern(R"(\d+)");
  return pattern;
}
// Group 1 holds the digits directly before an apostrophe, so 5' gives 5.
const TtsRegex& minutePattern() {
  static const TtsRegex pattern(R"((\d+)')");
  return pattern;
}
const TtsRegex& secondPattern() {
  // The pattern itself contains a parenthesis followed by a double quote, which would end a plain
  // raw string early; the "re" delimiter prevents that.
  static const TtsRegex pattern(R"re((\d+)")re");
  return pattern;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += separator;
    joined += pieces[i];
  }
  return joined;
}

std::string cardinal(std::int64_t value) {
  return EnglishNumberWords::interpretCardinal(std::to_string(value));
}

// Puts one space between grapheme clusters, so "AB1" becomes "A B 1" and a letter with its
// combining marks stays whole.
std::string interpretCharacters(std::string_view text) {
  return join(platform::unicode::graphemeClusters(text), " ");
}

// Pairs the numbers with the fields of the format by position and joins their words. An empty
// result means that the numbers do not fit; interpretDate then returns the text. With "mdy", {3,
// 14, 2024} becomes "March", the ordinal of 14 and the year reading of 2024.
std::string formatDate(const std::vector<std::int64_t>& components, const std::string& format) {
  enum class Field { month, day, year };
  std::vector<Field> fields;
  if (format == "dmy")
    fields = {Field::day, Field::month, Field::year};
  else if (format == "ymd")
    fields = {Field::year, Field::month, Field::day};
  else if (format == "md")
    fields = {Field::month, Field::day};
  else if (format == "dm")
    fields = {Field::day, Field::month};
  else if (format == "y")
    fields = {Field::year};
  else if (format == "m")
    fields = {Field::month};
  else if (format == "d")
    fields = {Field::day};
  else
    fields = {Field::month, Field::day, Field::year};
  // Each field needs a number of its own, or components[i] below would run past the end. Numbers
  // beyond the last field are ignored.
  if (components.size() < fields.size()) return {};
  std::vector<std::string> words;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto value = components[i];
    switch (fields[i]) {
      case Field::month:
        // Guards the table index. "14/3/2024" read as "mdy" has month 14, so the entire date is
        // given up.
        if (value < 1 || value > 12) return {};
        words.emplace_back(kMonthNames[static_cast<std::size_t>(value)]);
        break;
      case Field::day:
        words.push_back(EnglishNumberWords::ordinalWord(value));
        break;
      case Field::year:
        words.push_back(EnglishNumberWords::interpretYear(value));
        break;
    }
  }
  return join(words, " ");
}

std::string interpretDate(const std::string& text, const std::optional<std::string>& format) {
  std::vector<std::int64_t> components;
  // Only the digit runs count, so "3/14/2024" and "3-14-2024" give the same components and a
  // hyphen is not taken for a sign.
  for (const auto& match : digitPattern().matches(text))
    if (auto value = parseStrictInteger(std::string_view(text).substr(match.start, match.end - match.start)))
      components.push_back(*value);
  if (components.empty()) return text;
  // Lower case makes "DMY" equal to "dmy" in the comparisons of formatDate.
  const std::string chosen = format ? platform::unicode::toLower(*format) : "mdy";
  auto spoken = formatDate(components, chosen);
  return spoken.empty() ? text : spoken;
}

// Reads the first two integers between colons as hour and minute. "9:00" gives the hour with
// "o'clock", "9:05" puts "oh" before the five, and "9:30" joins the two cardinals. With fewer than
// two integers the text comes back.
std::string interpretClockTime(const std::string& text) {
  std::vector<std::int64_t> values;
  for (const auto& piece : platform::nonEmptyPiecesBetween(text, ':'))
    if (auto value = parseStrictInteger(detail::trimSpacesAndTabs(piece))) values.push_back(*value);
  if (values.size() < 2) return text;
  const auto hour = cardinal(values[0]);
  const auto minute = values[1];
  if (minute == 0) return hour + " o'clock";
  if (minute >= 1 && minute <= 9) return hour + " oh " + cardinal(minute);
  return hour + " " + cardinal(minute);
}

// Returns 0 for no match, an unusable number and a real zero alike. interpretDuration can treat
// them the same because it speaks only values of at least 1.
std::int64_t firstCapturedNumber(const TtsRegex& pattern, const std::string& text) {
  const auto match = pattern.firstMatch(text);
  if (!match) return 0;
  return parseStrictInteger(tts_detail::groupText(text, match->groups[1])).value_or(0);
}

// Each part is optional: 5'30" gives minutes and seconds, 1' only the singular "minute". When both
// parts are 0 or absent, the text comes back.
std::string interpretDuration(const std::string& text) {
  const auto minutes = firstCapturedNumber(minutePattern(), text);
  const auto seconds = firstCapturedNumber(secondPattern(), text);
  std::vector<std::string> pieces;
  if (minutes >= 1) pieces.push_back(cardinal(minutes) + (minutes == 1 ? " minute" : " minutes"));
  if (seconds >= 1) pieces.push_back(cardinal(seconds) + (seconds == 1 ? " second" : " seconds"));
  return pieces.empty() ? text : join(pieces, " ");
}

std::string interpretTime(const std::string& text) {
  // Quote marks are tested before the colon, so a text holding both is read as a duration.
  if (text.find('\'') != std::string::npos || text.find('"') != std::string::npos)
    return interpretDuration(text);
  if (text.find(':') != std::string::npos) return interpretClockTime(text);
  return text;
}

std::string interpretTelephone(const std::string& text) {
  return EnglishNumberWords::interpretDigits(EnglishNumberWords::keepNumberCharacters(text));
}

// Halves and quarters have their own words; other denominators use the ordinal, with an "s" unless
// the numerator is 1. So 3/4 ends in "quarters", while 2/3 ends in the ordinal of 3 plus "s". The
// caller has already ruled out denominators below 1.
std::string spellFraction(std::int64_t numerator, std::int64_t denominator) {
  if (denominator == 2 || denominator == 4) {
    const bool half = denominator == 2;
    if (numerator == 1) return std::string("one ") + (half ? "half" : "quarter");
    return cardinal(numerator) + (half ? " halves" : " quarters");
  }
  return cardinal(numerator) + " " + EnglishNumberWords::ordinalWord(denominator) +
         (numerator == 1 ? "" : "s");
}

// Needs exactly two non-empty pieces around the slash, both integers. Spaces and tabs around
// either number are allowed.
std::optional<std::string> parseFractionPart(std::string_view piece) {
  const auto parts = platform::nonEmptyPiecesBetween(piece, '/');
  if (parts.size() != 2) return std::nullopt;
  const auto numerator = parseStrictInteger(detail::trimSpacesAndTabs(parts[0]));
  const auto denominator = parseStrictInteger(detail::trimSpacesAndTabs(parts[1]));
  if (!numerator || !denominator || *denominator <= 0) return std::nullopt;
  return spellFraction(*numerator, *denominator);
}

std::string interpretFraction(const std::string& text) {
  std::string spaced = text;
  // A plus sign separates the whole number from the fraction just as a space does, so "1+1/2" and
  // "1 1/2" both become the cardinal of 1, "and" and "one half".
  for (char& ch : spaced)
    if (ch == '+') ch = ' ';
  const auto pieces = platform::nonEmptyPiecesBetween(spaced, ' ');
  if (pieces.size() == 2) {
    const auto whole = parseStrictInteger(pieces[0]);
    const auto fraction = parseFractionPart(pieces[1]);
    if (whole && fraction) return cardinal(*whole) + " and " + *fraction;
  }
  // Works on the original text, not the spaced copy. "1 / 2" splits into three pieces above and so
  // gets here, where the trimming around the slash lets it read as "one half".
  return parseFractionPart(text).value_or(text);
}

}  // namespace

std::string interpret(std::string_view content, std::string_view interpretAs,
                      const std::optional<std::string>& format) {
  // Kind names match regardless of letter case and of spaces or tabs around them.
  const auto kind = detail::trimSpacesAndTabs(platform::unicode::toLower(interpretAs));
  const auto text = detail::trimSpacesAndTabs(content);
  if (kind == "characters" || kind == "spell-out") return interpretCharacters(text);
  if (kind == "cardinal" || kind == "number") return EnglishNumberWords::interpretCardinal(text);
  if (kind == "ordinal") return EnglishNumberWords::interpretOrdinal(text);
  if (kind == "year") {
    const auto value = parseStrictInteger(EnglishNumberWords::keepNumberCharacters(text));
    return value ? EnglishNumberWords::interpretYear(*value) : std::string(content);
  }
  if (kind == "digits") return EnglishNumberWords::interpretDigits(text);
  if (kind == "date") return interpretDate(text, format);
  if (kind == "time") return interpretTime(text);
  if (kind == "telephone") return interpretTelephone(text);
  if (kind == "fraction") return interpretFraction(text);
  // An unknown kind returns the content as given, including the outer white space that was trimmed
  // from `text`.
  return std::string(content);
}

}  // namespace rivulet::SayAsInterpreter
