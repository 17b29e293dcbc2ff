#include "text_processing/src/TnPipeline.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "text_processing/src/Pretoken.hpp"
#include "text_processing/src/TnSpanContext.hpp"
#include "text_processing/src/TnTokenCuts.hpp"
#include "text_processing/src/core/FractionCharacters.hpp"
#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/Abbreviation.hpp"
#include "text_processing/src/tn/en/Address.hpp"
#include "text_processing/src/tn/en/Cardinal.hpp"
#include "text_processing/src/tn/en/Date.hpp"
#include "text_processing/src/tn/en/Decimal.hpp"
#include "text_processing/src/tn/en/Digits.hpp"
#include "text_processing/src/tn/en/Electronic.hpp"
#include "text_processing/src/tn/en/Fraction.hpp"
#include "text_processing/src/tn/en/Math.hpp"
#include "text_processing/src/tn/en/Measure.hpp"
#include "text_processing/src/tn/en/Money.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"
#include "text_processing/src/tn/en/Ordinal.hpp"
#include "text_processing/src/tn/en/Range.hpp"
#include "text_processing/src/tn/en/Roman.hpp"
#include "text_processing/src/tn/en/Serial.hpp"
#include "text_processing/src/tn/en/Telephone.hpp"
#include "text_processing/src/tn/en/Time.hpp"
#include "text_processing/src/tn/en/Whitelist.hpp"
#include "text_processing/src/tn/en/Word.hpp"

namespace text_processing::tn {
namespace {

using Parser = std::optional<std::string> (*)(std::string_view);

// What a span holds, gathered once so that a reader that cannot accept it is not called.
struct Features {
  std::size_t words = 1;
  bool digit = false;
  bool letter = false;
  bool nonAscii = false;
  bool controlSpace = false;  // tab, line feed and the like
  bool phoneOnly = true;      // only digits, spaces and ( ) - . +
  bool plus = false, dash = false, slash = false, dot = false, equals = false, x = false, m = false,
       colon = false;
  std::size_t separators = 0;      // of "/", "-" and "."
  bool fractionCharacter = false;  // "½", "⅗", ...
  char first = 0;
};

Features featuresOf(std::string_view text) {
  Features f;
  f.first = text.empty() ? '\0' : text.front();
  for (char c : text) {
    f.digit |= en::isDigit(c);
    f.nonAscii |= static_cast<unsigned char>(c) >= 0x80;
    f.controlSpace |= c >= '\t' && c <= '\r';
    f.letter |= en::isLetter(c);
    f.words += c == ' ';
    f.plus |= c == '+';
    f.dash |= c == '-';
    f.slash |= c == '/';
    f.dot |= c == '.';
    f.equals |= c == '=';
    f.x |= c == 'x';
    f.m |= c == 'm' || c == 'M';
    f.colon |= c == ':';
    f.separators += c == '/' || c == '-' || c == '.';
    f.phoneOnly &= en::isDigit(c) || c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == '+';
  }
  if (f.nonAscii) {
    for (const auto& c : text::fractionCharacters())
      f.fractionCharacter |= text.find(c.character) != text.npos;
  }
  return f;
}

// Necessary conditions of each reader, taken from what it accepts; a reader is called only
// when its condition holds, which changes no result.
bool mayMoney(const Features& f) {
  // "$", "US$", and the first bytes of "€", "₩" (E2) and "£", "¥" (C2).
  return f.words <= 5 && (f.first == '$' || f.first == 'U' || f.first == '\xE2' || f.first == '\xC2');
}
bool mayDate(const Features& f) {
  return f.digit && f.words <= 5 && (f.letter || f.separators >= 2 || f.words == 1);
}
bool mayTime(const Features& f) { return f.digit && f.words <= 7 && (f.colon || f.m); }
bool mayRange(const Features& f) { return f.plus || f.x || f.dash || f.colon; }

constexpr std::uint8_t kAbbreviationPriority = 100;
constexpr std::uint8_t kTimePriority = 85;

struct Ranked {
  Parser parse;
  std::uint8_t priority;
  bool (*may)(const Features&);
};

// Tried in this order; the order of trying is not the order of priority.
constexpr std::array kSpanCascade = {
    Ranked{en::whitelist::parse, 100, [](const Features& f) { return f.words == 1 || f.dot; }},
    Ranked{en::math::parse, 96, [](const Features& f) { return f.equals; }},
    Ranked{en::roman::parse, 94, [](const Features& f) { return f.words == 2 && !f.digit; }},
    Ranked{en::money::parse, 95, mayMoney},
    Ranked{en::measure::parse, 90, [](const Features& f) { return (f.digit || f.dot) && f.words <= 7; }},
    Ranked{en::address::parse, 89, [](const Features& f) { return en::isDigit(f.first) && f.letter; }},
    Ranked{en::date::parse, 88, mayDate},
    Ranked{en::time::parse, kTimePriority, mayTime},
    Ranked{en::fraction::parse, 81,
           [](const Features& f) { return (f.slash && f.digit) || f.fractionCharacter; }},
    Ranked{en::electronic::parse, 82, [](const Features& f) { return f.words == 1; }},
    Ranked{en::range::parse, 79, mayRange},
    Ranked{en::telephone::parse, 78,
           [](const Features& f) { return f.digit && (f.phoneOnly || f.words == 1); }},
    Ranked{en::ordinal::parse, 75, [](const Features& f) { return f.digit && f.words == 1; }},
    Ranked{en::decimal::parse, 73, [](const Features& f) { return f.digit && f.words <= 2; }},
    Ranked{en::cardinal::parse, 70, [](const Features& f) { return f.digit && f.words == 1; }},
    Ranked{en::serial::parse, 65, [](const Features& f) { return f.digit && f.words == 1; }},
    Ranked{en::word::parse, 60, [](const Features& f) { return f.words == 1; }},
};

// The address, serial-code and word parsers read only within sentences.
constexpr std::array<Parser, 14> kExpressionCascade = {
    en::whitelist::parse, en::math::parse,    en::roman::parse,    en::money::parse,      en::measure::parse,
    en::date::parse,      en::time::parse,    en::fraction::parse, en::electronic::parse, en::range::parse,
    en::telephone::parse, en::ordinal::parse, en::decimal::parse,  en::cardinal::parse,
};

bool twoDigits(std::string_view text) { return text.size() == 2 && en::isDigits(text); }

// Ranks of the readings below, as the date and fraction readers they stand in for.
constexpr std::uint8_t kShortYearPriority = 88;
constexpr std::uint8_t kSplitPriority = 81;

// "24/7" and a split of a hundred ("50/50", "70/30") as a listener hears them, not as
// fractions.
std::optional<SpanCandidate> splitSpan(std::string_view text) {
  if (text == "24/7") return SpanCandidate{"twenty four seven", kSplitPriority};
  const std::size_t slash = text.find('/');
  if (slash != 2 || !twoDigits(text.substr(0, 2)) || !twoDigits(text.substr(3))) return std::nullopt;
  const int left = (text[0] - '0') * 10 + (text[1] - '0');
  const int right = (text[3] - '0') * 10 + (text[4] - '0');
  if (left % 10 != 0 || right % 10 != 0 || left + right != 100) return std::nullopt;
  return SpanCandidate{en::numberToWords(left) + " " + en::numberToWords(right), kSplitPriority};
}

// A year cut to two digits at the start of a word ("'95", "’08"), not after one ("5'12").
std::optional<SpanCandidate> shortYearSpan(const std::vector<Pretoken>& tokens, const Span& span) {
  if (span.begin > 0 && tokens[span.begin].separator.empty()) return std::nullopt;
  const std::string_view text = span.text;
  for (std::string_view apostrophe : {"'", "\u2019"}) {
    const std::string_view digits = text.substr(std::min(text.size(), apostrophe.size()));
    if (!text.starts_with(apostrophe) || !twoDigits(digits)) continue;
    const unsigned last = static_cast<unsigned>(digits[1] - '0');
    // "'00" is "oh oh", as "'08" is "oh eight".
    if (digits == "00") return SpanCandidate{"oh oh", kShortYearPriority};
    if (digits[0] == '0') return SpanCandidate{"oh " + std::string(en::unitWord(last)), kShortYearPriority};
    return SpanCandidate{en::numberToWords((digits[0] - '0') * 10 + last), kShortYearPriority};
  }
  return std::nullopt;
}

// "Main St." is a street unless it opens a sentence before a name ("Hello Dr. Smith").
std::optional<SpanCandidate> streetSpan(const std::vector<Pretoken>& tokens, const Span& span) {
  // A name of one or two words, the type and its full stop.
  const std::size_t words = span.end - span.begin;
  if (words < 2 || words > 4 || (startsSentence(tokens, span.begin) && nameAt(tokens, span.end)))
    return std::nullopt;
  auto reading = en::abbreviation::street(span.text);
  if (!reading) return std::nullopt;
  return SpanCandidate{std::move(*reading), kAbbreviationPriority};
}

// A full stop ending a span belongs to it only as the end of an abbreviation: the span's own
// ("e.g.", "U.S.A."), a time's ("5 p.m.") or a unit's ("6 ft.", read as "6 ft").
std::optional<SpanCandidate> abbreviationSpan(std::string_view text) {
  if (auto reading = en::whitelist::parse(text))
    return SpanCandidate{std::move(*reading), kAbbreviationPriority};
  const std::size_t space = text.rfind(' ');
  if (space != std::string_view::npos && en::whitelist::parse(text.substr(space + 1)))
    return tnParseSpan(text.substr(0, text.size() - 1));
  const std::string lower = en::asciiLower(text);
  if (en::endsWith(lower, "a.m.") || en::endsWith(lower, "p.m.")) {
    if (auto reading = en::time::parse(text)) return SpanCandidate{std::move(*reading), kTimePriority};
    // "9-11 a.m.": hours up to a time.
    if (auto reading = en::range::parse(text)) return SpanCandidate{std::move(*reading), kTimePriority};
  }
  return std::nullopt;
}

// "5 in the morning", "1 in 5": "in" before another word or number is the preposition, not
// inches.
bool prepositionIn(const std::vector<Pretoken>& tokens, const Span& span) {
  if (span.end - span.begin < 2 || tokens[span.end - 1].text != "in" || span.end == tokens.size())
    return false;
  const Pretoken& next = tokens[span.end];
  return !next.separator.empty() && (en::isLetter(next.text.front()) || en::isDigit(next.text.front()));
}

// A markup tag is kept as written, and no reading runs across one.
bool holdsMarkup(const std::vector<Pretoken>& tokens, const Span& span) {
  for (std::size_t i = span.begin; i < span.end; ++i)
    if (isMarkup(tokens[i].text)) return true;
  return false;
}

// A capitalised word after an abbreviation's full stop starts a new sentence, unless the
// abbreviation reads into it ("Dr. Smith", "U.S. Army", "Wall St. Journal"). A street or
// initials always end one before a word that opens sentences ("Pine St. We", "U.S.A. It").
bool startsNewSentence(const std::vector<Pretoken>& tokens, const Span& span, bool street) {
  if (span.end == tokens.size()) return false;
  const Pretoken& next = tokens[span.end];
  if (next.separator.empty() || !en::isUpper(next.text.front())) return false;
  const std::string_view last = text::lastWord(span.text);
  const bool initials = std::none_of(last.begin(), last.end(), [](char c) { return en::isLower(c); });
  if (en::abbreviation::opensSentence(next.text) && (street || initials)) return true;
  return !street && !en::abbreviation::leadsIntoNext(last);
}

// Punctuation after a span's words never changes their reading: a span ending on a mark is
// not read, and one ending on a full stop only as an abbreviation. When that full stop also
// ends the sentence, the reading keeps it.
std::optional<SpanCandidate> readSpan(const std::vector<Pretoken>& tokens, const Span& span) {
  const SpanEnd end = spanEnd(tokens, span);
  if (end == SpanEnd::mark || prepositionIn(tokens, span) || holdsMarkup(tokens, span)) return std::nullopt;
  if (auto year = shortYearSpan(tokens, span)) return year;
  auto found = streetSpan(tokens, span);
  const bool street = found.has_value();
  if (!found) found = end == SpanEnd::fullStop ? abbreviationSpan(span.text) : tnParseSpan(span.text);
  if (found && end == SpanEnd::fullStop && !found->text.ends_with('.') &&
      (span.end == tokens.size() || startsNewSentence(tokens, span, street)))
    found->text += '.';
  return found;
}

}  // namespace

std::string tnNormalize(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  for (Parser parse : kExpressionCascade)
    if (auto result = parse(trimmed)) return *result;
  return std::string(trimmed);
}

std::optional<SpanCandidate> tnParseSpan(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (auto split = splitSpan(text)) return split;
  // "~3/4", "~5 km": a tilde before a number makes it approximate.
  const auto numberStart = [](std::string_view rest) {
    return en::isDigit(rest[0]) || rest[0] == '$' || rest[0] == '.' || text::fractionCharacterAt(rest);
  };
  if (text.size() > 1 && text.front() == '~' && numberStart(text.substr(1))) {
    auto number = tnParseSpan(text.substr(1));
    if (number && text::trim(number->text) != text.substr(1)) {
      number->text = "approximately " + number->text;
      return number;
    }
  }
  // Span texts carry no white space but single spaces between words; other texts are read
  // without the shortcut.
  const Features features = featuresOf(text);
  const bool spanShaped = text.front() != ' ' && text.back() != ' ' && !features.controlSpace &&
                          text.find("  ") == std::string_view::npos &&
                          (!features.nonAscii || text::countWords(text) == features.words);
  for (const auto& ranked : kSpanCascade) {
    if (spanShaped && !ranked.may(features)) continue;
    if (auto result = ranked.parse(text)) return SpanCandidate{std::move(*result), ranked.priority};
  }
  return std::nullopt;
}

std::string tnNormalizeSentenceWithMaxSpan(std::string_view text, unsigned maxSpanTokens) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return {};
  std::string quoted(trimmed);
  for (std::size_t at = quoted.find("``"); at != std::string::npos; at = quoted.find("``", at + 1))
    quoted.replace(at, 2, "\"");
  const auto tokens = tnPretokenize(quoted);
  return searchSpans(tokens, maxSpanTokens, [&tokens](const Span& span) { return readSpan(tokens, span); });
}

}  // namespace text_processing::tn
