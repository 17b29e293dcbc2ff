/*
 * Reads an equation by padding its operators with spaces, cutting the result into pieces and
 * joining a reading for each. It refuses a text without "=", and one piece that is no operator,
 * integer or word refuses the whole text.
 */
#include "text_processing/src/tn/en/Math.hpp"

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/Digits.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"

namespace text_processing::tn::en::math {
namespace {

std::optional<std::string_view> operatorWord(std::string_view piece) {
  if (piece == "=") return "equals";
  if (piece == "+") return "plus";
  if (piece == "-") return "minus";
  if (piece == "*") return "times";
  if (piece == "/") return "divided by";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
  if (text.find('=') == std::string_view::npos) return std::nullopt;
  std::string spaced(text);
  // Padding makes tight and spaced forms alike: "2+2=4" becomes "2 + 2 = 4", five pieces.
  for (std::string_view op : {"=", "+", "-", "*", "/"})
    spaced = text::replaceAll(spaced, op, " " + std::string(op) + " ");
  std::string out;
  for (auto piece : text::words(spaced)) {
    std::string reading;
    if (auto word = operatorWord(piece)) {
      reading = *word;
    } else if (isDigits(piece)) {
      auto value = toI64(piece);
      // Digits that give no 64-bit value end the parse.
      if (!value) return std::nullopt;
      reading = numberToWords(*value);
    } else if (isLetters(piece)) {
      reading = piece;
    } else {
      return std::nullopt;
    }
    if (!out.empty()) out += ' ';
    out += reading;
  }
  return out;
}

}  // namespace text_processing::tn::en::math
