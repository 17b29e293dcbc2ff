/*
 * Classifies a character, given as UTF-8 text, by the Unicode category of its first scalar, so
 * following combining marks have no influence. Empty text belongs to no class.
 */
#include "Rivulet/tts/common/TtsTextCharacters.hpp"

#include <unicode/uchar.h>

#include "platform/core/Unicode.hpp"

namespace rivulet::TtsTextCharacters {

char32_t firstScalar(std::string_view character) {
  if (character.empty()) return 0;
  // A UTF-8 scalar takes at most four bytes, so this slice holds the first one whole however long
  // the character is.
  const std::u32string scalars = platform::unicode::decodeUtf8(character.substr(0, 4));
  return scalars.empty() ? 0 : scalars.front();
}

bool isLetter(std::string_view character) {
  return !character.empty() && (U_GET_GC_MASK(firstScalar(character)) & U_GC_L_MASK) != 0;
}

// Covers all number categories, so "½" passes here but not in isDecimalDigitScalar.
bool isNumber(std::string_view character) {
  return !character.empty() && (U_GET_GC_MASK(firstScalar(character)) & U_GC_N_MASK) != 0;
}

bool isWhitespace(std::string_view character) {
  return !character.empty() && platform::unicode::isWhitespace(firstScalar(character));
}

bool isLetterOrMarkScalar(char32_t scalar) {
  return (U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool isDecimalDigitScalar(char32_t scalar) { return u_charType(scalar) == U_DECIMAL_DIGIT_NUMBER; }

// Digits of other scripts work too: "٣" gives 3, and "½" gives -1.
int decimalDigitValue(char32_t scalar) {
  if (!isDecimalDigitScalar(scalar)) return -1;
  return u_charDigitValue(scalar);
}

std::string trimWhitespaceAndNewlines(std::string_view text) {
  return std::string(platform::unicode::trimWhitespace(text));
}

}  // namespace rivulet::TtsTextCharacters
