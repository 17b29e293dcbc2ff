/*
 * Rewrites numbers in English text as words through a table of passes, each a pattern and the
 * function that speaks its match. The passes run in table order, each on the text the one before
 * it left. A function that answers nullopt refuses its match, which then stays as written unless a
 * later pass takes it. Both entry points split the text at NULs and treat the parts separately.
 */
#include "Rivulet/tts/common/EnglishTextNormalizer.hpp"

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "Rivulet/tts/common/GrammarTextNormalizer.hpp"
#include "Rivulet/tts/common/SayAsInterpreter.hpp"
#include "Rivulet/tts/common/detail/TtsCharacters.hpp"
#include "Rivulet/tts/common/detail/TtsRegex.hpp"
#include "platform/core/TextPieces.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::EnglishTextNormalizer {
namespace {

using tts_detail::TtsRegex;
using Groups = std::vector<std::string>;
using Transform = std::optional<std::string> (*)(const Groups&);

// The left guard every pass shares: no letter, digit, ".", "," or ":" before the number.
#define TTS_GUARD R"((?<![A-Za-z0-9.,:]))"
// Refuses a number followed by ".", "," or ":" and a digit (1,000, 1.2.3, 13:45).
#define TTS_NO_SEPARATED_DIGIT R"((?![.,:][0-9]))"

std::string spacedHyphens(std::string text) {
  for (char& ch : text)
    if (ch == '-') ch = ' ';
  return text;
}

// The reading with hyphens spaced, refused when a number character is left in it.
std::optional<std::string> clean(std::string spoken) {
  spoken = spacedHyphens(std::move(spoken));
  // The cardinal and ordinal readings hand back text they cannot read, so a number character left
  // over means the reading failed.
  if (tts_detail::containsNumberCharacter(spoken)) return std::nullopt;
  return spoken;
}

std::string sayAs(const std::string& content, std::string_view kind) {
  return SayAsInterpreter::interpret(content, kind);
}

// Makes the plural of a decade on its last word only: "nineteen eighty" becomes "nineteen
// eighties", "nineteen hundred" becomes "nineteen hundreds".
std::string pluralizeLastWord(const std::string& text) {
  std::vector<std::string> pieces = platform::nonEmptyPiecesBetween(text, ' ');
  if (pieces.empty()) return text;
  auto& last = pieces.back();
  if (last.back() == 'y')
    last = last.substr(0, last.size() - 1) + "ies";
  else
    last += "s";
  std::string joined;
  for (const auto& piece : pieces) joined += (joined.empty() ? "" : " ") + piece;
  return joined;
}

// The groups are hour, minutes and the single letter "a" or "p"; the pattern takes the "m" and its
// periods without capturing them, so "3:05 p.m." and "3:05 pm" are spoken alike.
std::optional<std::string> spellMeridiemTime(const Groups& groups) {
  auto spoken = clean(sayAs(groups[1] + ":" + groups[2], "time"));
  if (!spoken) return std::nullopt;
  return *spoken + (platform::unicode::toLower(groups[3]) == "p" ? " p m" : " a m");
}

std::optional<std::string> spellDecade(const Groups& groups) {
  const auto& digits = groups[1];
  // Only a round ten names a decade: "1980s" passes and "1985s" stays as written.
  if (digits.empty() || digits.back() != '0') return std::nullopt;
  const auto value = tts_detail::parseStrictInteger(digits);
  // "00s" has no tens word to make plural.
  if (!value || *value == 0) return std::nullopt;
  // Four digits are read as a year and two as a cardinal, so "1980s" and "80s" both end in
  // "eighties". The hyphens must go before the plural is made, which splits at spaces.
  const auto spoken = spacedHyphens(sayAs(digits, digits.size() == 4 ? "year" : "cardinal"));
  if (spoken.empty() || tts_detail::containsNumberCharacter(spoken)) return std::nullopt;
  return pluralizeLastWord(spoken);
}

// The whole part is read as a number and the fraction digit by digit, which keeps its zeros:
// "3.05" is "three point zero five".
std::optional<std::string> spellDecimal(const Groups& groups) {
  const auto whole = clean(sayAs(groups[1], "cardinal"));
  if (!whole) return std::nullopt;
  const auto fraction = sayAs(groups[2], "digits");
  if (tts_detail::containsNumberCharacter(fraction)) return std::nullopt;
  return *whole + " point " + fraction;
}

std::optional<std::string> spellOrdinal(const Groups& groups) {
  const auto value = tts_detail::parseStrictInteger(groups[1]);
  if (!value) return std::nullopt;
  std::string_view expected = "th";
  const auto lastTwo = *value % 100;
  // 11 to 13 take "th" in spite of their last digit: "11th" and "21st" are spoken, while "21th" is
  // refused.
  if (lastTwo < 11 || lastTwo > 13) {
    const auto last = *value % 10;
    expected = last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
  }
  if (platform::unicode::toLower(groups[2]) != expected) return std::nullopt;
  return clean(sayAs(groups[1], "ordinal"));
}

// Reads each digit, so "007" becomes "zero zero seven" and no zero is lost.
std::optional<std::string> spellLeadingZero(const Groups& groups) {
  auto spoken = sayAs(groups[1], "digits");
  if (tts_detail::containsNumberCharacter(spoken)) return std::nullopt;
  return spoken;
}

std::optional<std::string> spellYear(const Groups& groups) {
  const auto value = tts_detail::parseStrictInteger(groups[1]);
  // A four-digit number from 2100 up is refused here and falls to the cardinal pass.
  if (!value || *value < 1000 || *value > 2099) return std::nullopt;
  return clean(sayAs(groups[1], "year"));
}

std::optional<std::string> spellCardinal(const Groups& groups) { return clean(sayAs(groups[1], "cardinal")); }

struct Pass {
  const char* pattern;
  Transform transform;
};

// Order matters most in the last three passes, whose patterns overlap. "0512" must meet the
// leading-zero pass before the cardinal one would drop its zero, and "1984" the year pass before
// it is read as a plain number. The closing guards also refuse a following digit, so a pattern
// cannot settle for the front part of a longer number.
constexpr std::array<Pass, 7> kPasses = {{
    {TTS_GUARD R"((1[0-2]|[1-9]):([0-5][0-9])\s*([AaPp])(?:\.[Mm]\.?|[Mm])(?![A-Za-z]))", spellMeridiemTime},
    {TTS_GUARD R"('?([0-9]{4}|[0-9]{2})s(?![A-Za-z0-9]))", spellDecade},
    {TTS_GUARD R"(([0-9]+)\.([0-9]+)(?![A-Za-z0-9]))" TTS_NO_SEPARATED_DIGIT, spellDecimal},
    {TTS_GUARD R"(([0-9]+)(st|nd|rd|th)(?![A-Za-z]))", spellOrdinal},
    {TTS_GUARD R"((0[0-9]+)(?![A-Za-z0-9]))" TTS_NO_SEPARATED_DIGIT, spellLeadingZero},
    {TTS_GUARD R"(([0-9]{4})(?![A-Za-z0-9]))" TTS_NO_SEPARATED_DIGIT, spellYear},
    {TTS_GUARD R"(([0-9]+)(?![A-Za-z0-9]))" TTS_NO_SEPARATED_DIGIT, spellCardinal},
}};

#undef TTS_GUARD
#undef TTS_NO_SEPARATED_DIGIT

// Compiled once, on first use, and kept in the order of kPasses, because normalizePart pairs
// expression and transform by index.
const std::vector<std::unique_ptr<TtsRegex>>& passExpressions() {
  static const auto expressions = [] {
    std::vector<std::unique_ptr<TtsRegex>> compiled;
    for (const auto& pass : kPasses) compiled.push_back(std::make_unique<TtsRegex>(pass.pattern));
    return compiled;
  }();
  return expressions;
}

// Runs `normalizePart` on each NUL-separated part and joins the parts with NUL again.
std::string eachPart(std::string_view text,
                     const std::function<std::string(std::string_view)>& normalizePart) {
  std::string result;
  std::size_t start = 0;
  while (true) {
    // A NUL at the very end yields one more, empty part, so that NUL is written back as well.
    const auto nul = text.find('\0', start);
    result += normalizePart(
        text.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) break;
    result += '\0';
    start = nul + 1;
  }
  return result;
}

std::string normalizePart(std::string_view text) {
  std::string current(text);
  const auto& expressions = passExpressions();
  for (std::size_t i = 0; i < kPasses.size(); ++i)
    current = expressions[i]->replace(current, kPasses[i].transform);
  return current;
}

}  // namespace

std::string normalize(std::string_view text) { return eachPart(text, normalizePart); }

std::string normalizeForFrontend(std::string_view text) {
  return eachPart(text, [](std::string_view part) {
    auto answer = GrammarTextNormalizer::libraryAnswer(part, "en");
    // An accepted answer skips the seven passes. The choice is made for each part, so neighbouring
    // parts may go different ways.
    if (answer && *answer != part) return std::move(*answer);
    return normalizePart(part);
  });
}

}  // namespace rivulet::EnglishTextNormalizer
