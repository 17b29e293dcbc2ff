/*
 * Decides whether a text is a code and then speaks it piece by piece. parse offers it to
 * wordAndDecimal, scans for characters it cannot speak, turns down texts with no digit, and treats
 * the "9/A" form on its own. What remains is cut at "-" and "/"; renderSegment appends the words
 * of each piece to one shared output string, and parse copies the separators between them. An
 * empty optional or false means the text stays unread.
 */
#include "text_processing/src/tn/en/Serial.hpp"

#include <array>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/Decimal.hpp"
#include "text_processing/src/tn/en/Digits.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"
#include "text_processing/src/tn/en/Symbols.hpp"

namespace text_processing::tn::en::serial {
namespace {

constexpr std::array<SymbolWord, 12> kSymbols = {{{"#", "hash"},
                                                  {"$", "dollar"},
                                                  {"%", "percent"},
                                                  {"&", "and"},
                                                  {"*", "asterisk"},
                                                  {"+", "plus"},
                                                  {"=", "equals"},
                                                  {"@", "at"},
                                                  {"\u00a3", "pound"},
                                                  {"\u00a5", "yen"},
                                                  {"\u20a9", "won"},
                                                  {"\u20ac", "euro"}}};

// No space follows a "-" or "/" at the end of the output, which keeps "ABC-one" together; other
// tokens are set apart by a space.
void push(std::string& output, std::string_view token) {
  if (!output.empty() && output.back() != '-' && output.back() != '/') output += ' ';
  output += token;
}

// hasLetter covers the whole segment, so the same digits can read differently: in "ABC-123" the
// piece "123" has no letter and becomes a number, in "ABC123" it is spelled digit by digit. A
// leading zero forces spelling, or "007" would lose its zeros.
std::optional<std::string> digitRun(std::string_view run, bool hasLetter) {
  const bool leadingZero = run[0] == '0';
  if (!hasLetter) {
    if (run.size() <= 4 && !leadingZero) return numberToWords(*toI64(run));
    return spellDigits(run);
  }
  if (leadingZero) return spellDigits(run);
  if (run.size() <= 2) return numberToWords(*toI64(run));
  // A first digit followed only by zeros reads as a number, so "A500" gives five hundred while
  // "A512" is spelled out. The run has no length limit here, so toI64 may fail and has to be
  // checked.
  if (run.find_first_not_of('0', 1) == std::string_view::npos) {
    auto value = toI64(run);
    if (!value) return std::nullopt;
    return numberToWords(*value);
  }
  return spellDigits(run);
}

// "beta-4.2", "v-2.0": a word and a version number, read "beta four point two".
std::optional<std::string> wordAndDecimal(std::string_view t) {
  const std::size_t dash = t.find('-');
  if (dash == std::string_view::npos || !isLetters(t.substr(0, dash))) return std::nullopt;
  const std::string_view number = t.substr(dash + 1);
  const std::size_t point = number.find('.');
  if (point == std::string_view::npos || !isDigits(number.substr(0, point)) ||
      !isDigits(number.substr(point + 1)))
    return std::nullopt;
  auto reading = decimal::parse(number);
  if (!reading) return std::nullopt;
  return std::string(t.substr(0, dash)) + " " + *reading;
}

}  // namespace

// On false the output keeps the tokens added before the failure, so a caller has to discard it, as
// parse does. An empty segment adds nothing and succeeds.
bool renderSegment(std::string_view segment, std::string& output) {
  bool hasLetter = false;
  for (char c : segment) hasLetter |= isLetter(c);
  std::size_t i = 0;
  while (i < segment.size()) {
    std::size_t j = i;
    if (isLetter(segment[i])) {
      while (j < segment.size() && isLetter(segment[j])) ++j;
      push(output, segment.substr(i, j - i));
    } else if (isDigit(segment[i])) {
      while (j < segment.size() && isDigit(segment[j])) ++j;
      auto words = digitRun(segment.substr(i, j - i), hasLetter);
      if (!words) return false;
      push(output, *words);
    } else if (const SymbolWord* entry = symbolAt(kSymbols, segment.substr(i))) {
      push(output, entry->word);
      j = i + entry->symbol.size();
    } else {
      return false;
    }
    i = j;
  }
  return true;
}

std::optional<std::string> parse(std::string_view text) {
  const std::string_view t = text::trim(text);
  if (t.empty()) return std::nullopt;
  // Comes first because the scan below rejects a full stop, so "beta-4.2" would not get through
  // it.
  if (auto reading = wordAndDecimal(t)) return reading;
  bool digit = false;
  for (std::size_t i = 0; i < t.size();) {
    if (isLetter(t[i]) || isDigit(t[i]) || t[i] == '-' || t[i] == '/') {
      digit |= isDigit(t[i]);
      ++i;
    } else if (const SymbolWord* entry = symbolAt(kSymbols, t.substr(i))) {
      i += entry->symbol.size();
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  if (t.size() >= 2) {
    const char last = t.back();
    // Capitals followed by a single 0, 1 or 2 are declined: "AB2" gives nothing, "AB3" goes on to
    // be read.
    bool capitals = true;
    for (char c : t.substr(0, t.size() - 1)) capitals &= isUpper(c);
    if (capitals && (last == '0' || last == '1' || last == '2')) return std::nullopt;
  }
  const std::size_t slash = t.find('/');
  if (slash != std::string_view::npos && slash > 0 && isDigits(t.substr(0, slash)) && t.size() == slash + 2 &&
      isLetter(t.back())) {
    auto value = toI64(t.substr(0, slash));
    if (!value) return std::nullopt;
    return numberToWords(*value) + " per " + asciiUpper(t.substr(slash + 1));
  }
  std::string output;
  std::size_t start = 0;
  // Runs one step past the last character so that the final segment, which no separator ends, is
  // rendered too.
  for (std::size_t i = 0; i <= t.size(); ++i) {
    if (i < t.size() && t[i] != '-' && t[i] != '/') continue;
    if (!renderSegment(t.substr(start, i - start), output)) return std::nullopt;
    if (i < t.size()) output += t[i];
    start = i + 1;
  }
  if (output == t) return std::nullopt;
  return output;
}

}  // namespace text_processing::tn::en::serial
