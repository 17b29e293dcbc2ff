/*
 * Cuts UTF-8 text into grapheme clusters, changes its case and sorts characters into classes. The
 * class tests decode the character and judge its first scalar alone, so an "e" followed by a
 * combining accent still counts as the vowel "e". Letter and case questions go to ICU's property
 * functions, while the phoneme classes are fixed sets searched by isOneOf.
 */
#include "Rivulet/tts/luxtts/detail/LuxTtsCharacters.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

#include "platform/core/Unicode.hpp"

namespace rivulet::luxtts_detail {
namespace {

// Empty text gives U+0000, which isOneOf rejects and ICU counts as neither a letter nor cased, so
// every test answers false for it.
char32_t firstScalar(std::string_view character) {
  const std::u32string scalars = platform::unicode::decodeUtf8(character);
  return scalars.empty() ? U'\0' : scalars.front();
}

// The character's first scalar is in `set` (marks may follow it).
bool isOneOf(std::string_view character, std::u32string_view set) {
  const char32_t first = firstScalar(character);
  return first != U'\0' && set.find(first) != std::u32string_view::npos;
}

}  // namespace

std::vector<std::string> characters(std::string_view text) {
  return platform::unicode::graphemeClusters(text);
}

std::string lowerCased(std::string_view text) { return platform::unicode::toLower(text); }

std::string upperCased(std::string_view text) {
  auto unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the system's language, such as Turkish with
  // its dotted capital I. The text may grow: "ß" becomes "SS".
  unicode.toUpper(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

bool isLetter(std::string_view character) { return u_isalpha(static_cast<UChar32>(firstScalar(character))); }

bool isUpper(std::string_view character) {
  return u_isUUppercase(static_cast<UChar32>(firstScalar(character)));
}

bool isLower(std::string_view character) {
  return u_isULowercase(static_cast<UChar32>(firstScalar(character)));
}

std::string straightApostrophes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // U+2019 takes three bytes in UTF-8. Its lead byte cannot occur inside another character, so
    // stepping byte by byte finds no false match in valid text.
    if (text.substr(i, 3) == "\u2019") {
      out += '\'';
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool isClausePunctuation(std::string_view character) { return isOneOf(character, U",.!?;:"); }

bool isVowel(std::string_view character) {
  return isOneOf(
      character,
      U"aeiou\u00E6\u0251\u0250\u0254\u0259\u025B\u025C\u026A\u028A\u028C\u0289\u0252\u025A\u1D7B");
}

bool isStressMark(std::string_view character) { return isOneOf(character, U"\u02C8\u02CC"); }

bool isVoiceless(std::string_view character) { return isOneOf(character, U"ptkf\u03B8s\u0283"); }

// The affricates "tʃ" and "dʒ" are covered through their last sign, the one suffixS looks at.
bool isSibilant(std::string_view character) { return isOneOf(character, U"sz\u0283\u0292"); }

}  // namespace rivulet::luxtts_detail
