/*
 * Reads a single mixed token aloud by scanning it once from left to right, cutting it into letter
 * runs, digit runs and symbols and joining their spoken forms with spaces. Letters pass through
 * unchanged, digits are spelled one by one unless a degree sign follows, and symbols come from a
 * fixed table. Flags gathered on the way decide at the end whether the token needed this reading
 * at all.
 */
#include "text_processing/src/tn/en/Word.hpp"

#include <array>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/Digits.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"
#include "text_processing/src/tn/en/Symbols.hpp"

namespace text_processing::tn::en::word {
namespace {

constexpr std::array<SymbolWord, 23> kSymbols = {
    {{"#", "hash"},         {"$", "dollar"},         {"%", "percent"},
     {"&", "and"},          {"*", "asterisk"},       {"+", "plus"},
     {"/", "slash"},        {"=", "equal sign"},     {"@", "at"},
     {"^", "circumflex"},   {"_", "underscore"},     {"|", "vertical bar"},
     {"~", "tilde"},        {"\u00a3", "pound"},     {"\u00a5", "yen"},
     {"\u00a7", "section"}, {"\u00a9", "copyright"}, {"\u00ae", "registered trademark"},
     {"\u00b0", "degree"},  {"\u00ba", "degree"},    {"\u20a9", "won"},
     {"\u20ac", "euro"},    {"\u2122", "trademark"}}};

// The byte length of the degree sign (or the ordinal sign typed for it) that starts `text`.
std::size_t degreeSignAt(std::string_view text) {
  // Both signs take two bytes in UTF-8, so one length serves; 0 doubles as "no sign" in the
  // caller's test.
  return startsWith(text, "\u00b0") || startsWith(text, "\u00ba") ? 2 : 0;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
  const std::string_view t = text::trim(text);
  if (t.empty() || text::countWords(t) != 1) return std::nullopt;
  if (asciiLower(t) == "and/or") return std::nullopt;
  std::string out;
  bool symbol = false;
  bool digits = false;
  bool lower = false;
  std::size_t i = 0;
  auto push = [&out](std::string_view token) {
    if (!out.empty()) out += ' ';
    out += token;
  };
  while (i < t.size()) {
    std::size_t j = i;
    if (isLetter(t[i])) {
      while (j < t.size() && isLetter(t[j])) lower |= isLower(t[j++]);
      push(t.substr(i, j - i));
    } else if (isDigit(t[i])) {
      while (j < t.size() && isDigit(t[j])) ++j;
      const std::string_view run = t.substr(i, j - i);
      // "32º&F": a number of degrees is a quantity, not a code read digit by digit.
      if (const std::size_t sign = degreeSignAt(t.substr(j)); sign && run.size() <= 18) {
        // Eighteen digits always fit in 64 bits, so the result can be dereferenced. A longer run
        // is spelled out instead, and the next pass reads its sign from the table as "degree".
        const auto value = *toI64(run);
        push(numberToWords(value) + (value == 1 ? " degree" : " degrees"));
        j += sign;
        symbol = true;
      } else {
        push(spellDigits(run));
        digits = true;
      }
    } else if (const SymbolWord* entry = symbolAt(kSymbols, t.substr(i))) {
      push(entry->word);
      j = i + entry->symbol.size();
      symbol = true;
    } else {
      // One unknown character, such as a full stop or hyphen, rejects the whole token.
      return std::nullopt;
    }
    i = j;
  }
  // Digits alone or with capitals only are refused: "abc123" passes, "B2B" does not, "Q&A" passes
  // by its symbol.
  if (!symbol && !(digits && lower)) return std::nullopt;
  if (out == t) return std::nullopt;
  return out;
}

}  // namespace text_processing::tn::en::word
