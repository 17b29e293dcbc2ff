// Character questions the LuxTTS grapheme-to-phoneme step asks: user-perceived characters
// of UTF-8 text, their case by the Unicode properties, and the fixed phoneme classes.
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivulet::luxtts_detail {

// The text's user-perceived characters, in order.
std::vector<std::string> characters(std::string_view text);
// Full case mappings under the root locale.
std::string lowerCased(std::string_view text);
std::string upperCased(std::string_view text);
// Each looks at the character's first scalar.
bool isLetter(std::string_view character);  // general category L
bool isUpper(std::string_view character);   // the Uppercase property
bool isLower(std::string_view character);   // the Lowercase property
// "\u2019" written as "'".
std::string straightApostrophes(std::string_view text);

// , . ! ? ; :
bool isClausePunctuation(std::string_view character);
// a e i o u and the IPA vowels the lexicon writes.
bool isVowel(std::string_view character);
bool isStressMark(std::string_view character);
bool isVoiceless(std::string_view character);
bool isSibilant(std::string_view character);

}  // namespace rivulet::luxtts_detail
