/*
 * Tries two readings of the whole text in turn: single letters before a number, then a number with
 * a mark attached to its end. It answers nothing when neither fits, and leaves the number itself
 * to the cardinal parser.
 */
#include "text_processing/src/itn/en/Word.hpp"

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/Cardinal.hpp"

namespace text_processing::itn::en::word {
namespace {

bool isAsciiPunctuation(char c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
  const auto words = text::words(text);
  // *a hundred* is a number, not the letter a and 100.
  if (words.size() >= 2 && !cardinal::wordsToNumber(text)) {
    // Just the last word is read as the number, so *b twenty five* gets no answer: *twenty* stands
    // among the letters and is longer than one character.
    if (auto value = cardinal::wordsToNumber(words.back())) {
      std::string letters;
      bool allLetters = true;
      for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        allLetters = allLetters && words[i].size() == 1 && text::isAsciiLetter(words[i][0]);
        if (allLetters) letters += words[i];
      }
      if (allLetters) return letters + cardinal::toString(*value);
    }
  }
  if (text.size() > 1 && isAsciiPunctuation(text.back())) {
    if (auto number = cardinal::parseWithReading(text.substr(0, text.size() - 1), cardinal::wordsToNumber)) {
      return *number + " " + text.back();
    }
  }
  return std::nullopt;
}

}  // namespace text_processing::itn::en::word
