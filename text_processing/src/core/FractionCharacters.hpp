// The vulgar fraction characters ("½", "⅗") and the fractions they stand for, which the
// English readers and the grammars of every language read alike.
#pragma once

#include <string_view>
#include <vector>

namespace text_processing::text {

struct FractionCharacter {
  const char* character;
  int numerator;
  int denominator;
};

inline const std::vector<FractionCharacter>& fractionCharacters() {
  static const std::vector<FractionCharacter> kCharacters{
      {"½", 1, 2}, {"⅓", 1, 3}, {"⅔", 2, 3}, {"¼", 1, 4}, {"¾", 3, 4}, {"⅕", 1, 5},
      {"⅖", 2, 5}, {"⅗", 3, 5}, {"⅘", 4, 5}, {"⅙", 1, 6}, {"⅚", 5, 6}, {"⅐", 1, 7},
      {"⅛", 1, 8}, {"⅜", 3, 8}, {"⅝", 5, 8}, {"⅞", 7, 8}, {"⅑", 1, 9}, {"⅒", 1, 10}};
  return kCharacters;
}

// The fraction character `text` starts with, or null.
inline const FractionCharacter* fractionCharacterAt(std::string_view text) {
  for (const auto& c : fractionCharacters()) {
    const std::string_view character = c.character;
    if (text.substr(0, character.size()) == character) return &c;
  }
  return nullptr;
}

}  // namespace text_processing::text
