// Character questions the synthesis front end asks of user-perceived characters
// (grapheme clusters, as UTF-8 texts), and its strict number parse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rivulet::tts_detail {

// The first scalar has a Unicode numeric type: digits of every script, vulgar fractions.
bool isNumberCharacter(std::string_view character);
bool containsNumberCharacter(std::string_view text);
// The first scalar is a letter.
bool isLetterCharacter(std::string_view character);
// The first scalar has the White_Space property (line breaks included).
bool isWhitespaceCharacter(std::string_view character);

// An optional "+" or "-" and one or more ASCII digits, nothing else, within signed 64 bits.
std::optional<std::int64_t> parseStrictInteger(std::string_view text);

// `text` without White_Space characters at either end (line breaks included).
std::string trimWhitespaceAndNewlines(std::string_view text);

}  // namespace rivulet::tts_detail
