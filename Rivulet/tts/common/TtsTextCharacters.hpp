// Character questions the engines' front ends ask of user-perceived characters
// (grapheme clusters as UTF-8 text); each looks at the first scalar.
#pragma once

#include <string>
#include <string_view>

namespace rivulet::TtsTextCharacters {

char32_t firstScalar(std::string_view character);
bool isLetter(std::string_view character);  // general category L
bool isNumber(std::string_view character);  // general category N
bool isWhitespace(std::string_view character);
// The scalar's letter-ness in the wider sense keys are filtered with: letters and marks.
bool isLetterOrMarkScalar(char32_t scalar);
bool isDecimalDigitScalar(char32_t scalar);
// Whole-number value 0 to 9 of a decimal digit of any script, else -1.
int decimalDigitValue(char32_t scalar);
// `text` without White_Space characters at either end (line breaks included).
std::string trimWhitespaceAndNewlines(std::string_view text);

}  // namespace rivulet::TtsTextCharacters
