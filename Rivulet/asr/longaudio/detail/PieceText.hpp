// Character tests on vocabulary pieces and words that the long-audio merging relies on:
// where a word starts, which pieces hold only punctuation or symbols, and the forms in
// which texts compare.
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

// The text in Unicode normal form C, so that canonically equivalent texts compare equal.
std::string canonicalText(std::string_view text);
// The text lower-cased, in normal form C.
std::string lowerCanonical(std::string_view text);

}  // namespace rivulet::detail
