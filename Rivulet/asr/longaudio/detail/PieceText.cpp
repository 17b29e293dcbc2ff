/*
 * Classifies characters by their ICU general category and builds the piece tests on that, decoding
 * UTF-8 only where whole characters matter.
 */
#include "Rivulet/asr/longaudio/detail/PieceText.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "platform/core/Unicode.hpp"

namespace rivulet::detail {
namespace {

// Three bytes in UTF-8, which is why the mark is cut by its size and not as one character.
constexpr std::string_view kWordMark = "\u2581";

// One bit per category, so a single AND tests a whole group of categories.
std::uint32_t categoryMask(char32_t character) { return U_GET_GC_MASK(static_cast<UChar32>(character)); }

}  // namespace

bool isPunctuation(char32_t character) { return (categoryMask(character) & U_GC_P_MASK) != 0; }

bool isPunctuationOrSymbol(char32_t character) {
  return (categoryMask(character) & (U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

bool isLetter(char32_t character) { return (categoryMask(character) & U_GC_L_MASK) != 0; }

bool startsWord(std::string_view piece) { return piece.starts_with(kWordMark) || piece.starts_with(' '); }

// Removes one mark at most: two leading spaces leave one. The result points into the caller's text
// and must not outlive it.
std::string_view withoutWordMark(std::string_view piece) {
  if (piece.starts_with(kWordMark)) return piece.substr(kWordMark.size());
  if (piece.starts_with(' ')) return piece.substr(1);
  return piece;
}

bool isPunctuationOrSymbolPiece(std::string_view piece) {
  // Without this an empty piece would pass, as all_of is true for an empty range.
  if (piece.empty()) return false;
  const std::u32string characters = platform::unicode::decodeUtf8(piece);
  return std::all_of(characters.begin(), characters.end(), isPunctuationOrSymbol);
}

std::string canonicalText(std::string_view text) { return platform::unicode::normalizeNfc(text); }

// Normalises last, so the result is in form C whatever the lower-casing produced.
std::string lowerCanonical(std::string_view text) { return canonicalText(platform::unicode::toLower(text)); }

}  // namespace rivulet::detail
