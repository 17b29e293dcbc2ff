// Small ASCII helpers shared by the written-to-spoken parsers: digit strings read as
// integers without overflow, comma removal, ASCII case and splitting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text_processing::tn::en {

using U128 = unsigned __int128;

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool isLower(char c) { return c >= 'a' && c <= 'z'; }

// True for a non-empty text of ASCII digits only.
bool isDigits(std::string_view text);
// True for a non-empty text of ASCII letters only.
bool isLetters(std::string_view text);

// A non-empty run of ASCII digits as a value; nothing on any other character or overflow.
std::optional<U128> toU128(std::string_view digits);
std::optional<std::uint64_t> toU64(std::string_view digits);
std::optional<std::int64_t> toI64(std::string_view digits);
// An optional "+" or "-" followed by ASCII digits, as a signed 64-bit value.
std::optional<std::int64_t> toSignedI64(std::string_view text);

std::string withoutCommas(std::string_view text);
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

// The pieces of `text` between every `separator`, empty pieces kept.
std::vector<std::string_view> splitAt(std::string_view text, char separator);

inline bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
inline bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace text_processing::tn::en
