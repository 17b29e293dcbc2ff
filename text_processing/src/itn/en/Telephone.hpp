// Numbers read digit by digit: telephone numbers with an optional country code (+44
// 207-946-0000), runs of digits, dotted groups (192.168.1.1), social security numbers
// (SSN is 123-45-6789) and product codes of letters and numbers (RTX 3090). Used by the
// one-expression pipeline only.
//
// Stateless; safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text_processing::itn::en::telephone {

std::optional<std::string> parse(std::string_view text);

// The telephone form of a lower-case, trimmed text: digits grouped by their count, with
// "+code" in front after a spoken "plus".
std::optional<std::string> parsePhoneNumber(std::string_view text);

// The digits of a spoken sequence, with "double" and "triple" (*double five triple two* is
// 55222) and two-word numbers (*twenty three* is 23); words without a value are skipped.
std::optional<std::string> parseDigitSequenceWithDouble(std::string_view text);

bool isTeenWord(std::string_view word);
bool isTensWord(std::string_view word);
// True when a scale word ("hundred", "thousand", ...) stands in the text as a whole word.
bool hasScaleWords(std::string_view text);
bool shouldUppercaseAbbrev(std::string_view letters);
std::optional<char> wordToDigit(std::string_view word);

}  // namespace text_processing::itn::en::telephone
