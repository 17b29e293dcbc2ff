// Character tests on vocabulary pieces and words that the long-audio merging relies on:
// where a word starts, and which pieces hold only punctuation or symbols.
#pragma once

#include <string>
#include <string_view>

namespace rivulet::detail {

// Unicode general category P (punctuation), S (symbols) and L (letters).
bool isPunctuation(char32_t character);
bool isPunctuationOrSymbol(char32_t character);
bool isLetter(char32_t character);

// The piece begins a word: it starts with U+2581 or with a plain space.
bool startsWord(std::string_view piece);
// The piece without its leading word mark (U+2581 or a space), when it has one.
std::string_view withoutWordMark(std::string_view piece);
// A non-empty piece made only of punctuation and symbol characters.
bool isPunctuationOrSymbolPiece(std::string_view piece);

}  // namespace rivulet::detail
