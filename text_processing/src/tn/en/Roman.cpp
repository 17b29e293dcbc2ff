#include "text_processing/src/tn/en/Roman.hpp"

#include <array>
#include <cstdint>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/Digits.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"
#include "text_processing/src/tn/en/Ordinal.hpp"

namespace text_processing::tn::en::roman {
namespace {

constexpr std::array<std::string_view, 6> kKeywords = {"part",    "class",   "chapter",
                                                       "article", "section", "paragraph"};

int letterValue(char c) {
  switch (c) {
    case 'I':
    case 'i':
      return 1;
    case 'V':
    case 'v':
      return 5;
    case 'X':
    case 'x':
      return 10;
    case 'L':
    case 'l':
      return 50;
    case 'C':
    case 'c':
      return 100;
    case 'D':
    case 'd':
      return 500;
    case 'M':
    case 'm':
      return 1000;
    default:
      return 0;
  }
}

// The value read from the last letter to the first; a letter below the largest seen so
// far is subtracted. Nothing for any character outside the seven letters.
std::optional<std::int64_t> evaluate(std::string_view numeral) {
  std::int64_t value = 0;
  int largest = 0;
  for (auto it = numeral.rbegin(); it != numeral.rend(); ++it) {
    const int letter = letterValue(*it);
    if (letter == 0) return std::nullopt;
    if (letter < largest) {
      value -= letter;
    } else {
      value += letter;
      largest = letter;
    }
  }
  return value;
}

bool isName(std::string_view word) {
  if (word.size() < 2 || !isUpper(word[0])) return false;
  for (char c : word.substr(1))
    if (!isLower(c)) return false;
  return true;
}

bool isKeyword(std::string_view word) {
  const std::string lower = asciiLower(word);
  for (auto keyword : kKeywords)
    if (lower == keyword) return true;
  return false;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
  const std::string_view t = text::trim(text);
  const std::size_t space = t.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view word = t.substr(0, space);
  const std::string_view numeral = text::trim(t.substr(space + 1));
  if (numeral.empty()) return std::nullopt;
  const auto value = evaluate(numeral);
  // Subtracted letters outweighing the rest ("IIX", "IIIIIIIIIIIIX") make no number.
  if (!value || *value <= 0) return std::nullopt;
  if (isKeyword(word)) return std::string(word) + " " + numberToWords(*value);
  if (numeral.size() < 2 || !isName(word)) return std::nullopt;
  // English reads a ruler's number with the article: "Henry the eighth".
  return std::string(word) + " the " + ordinal::numberToOrdinalWords(*value);
}

}  // namespace text_processing::tn::en::roman
