/*
 * Checks, converts and splits ASCII text for the parsers of this namespace. The integer readers
 * all go through toU128, which does the digit and overflow checks, and then narrow the value to
 * their own range. Failure is an empty optional, never a partial value.
 */
#include "text_processing/src/tn/en/Digits.hpp"

#include <limits>

namespace text_processing::tn::en {

// Empty text is false, so a caller that has checked the digits and a short length can use the
// converted value without a test.
bool isDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!isDigit(c)) return false;
  return true;
}

bool isLetters(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!isLetter(c)) return false;
  return true;
}

std::optional<U128> toU128(std::string_view digits) {
  if (!isDigits(digits)) return std::nullopt;
  constexpr U128 kMax = ~U128(0);
  U128 value = 0;
  for (char c : digits) {
    const unsigned d = static_cast<unsigned>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With a limit of 255,
    // 25 followed by 5 passes because (255 - 5) / 10 is 25, and 25 followed by 6 fails because
    // (255 - 6) / 10 is 24.
    if (value > (kMax - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

std::optional<std::uint64_t> toU64(std::string_view digits) {
  auto value = toU128(digits);
  if (!value || *value > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return static_cast<std::uint64_t>(*value);
}

std::optional<std::int64_t> toI64(std::string_view digits) {
  auto value = toU128(digits);
  if (!value || *value > static_cast<U128>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

std::optional<std::int64_t> toSignedI64(std::string_view text) {
  bool negative = false;
  // Takes one sign at most. A second sign, or a sign alone, then fails in toU128.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  auto value = toU128(text);
  if (!value) return std::nullopt;
  constexpr U128 kLimit = static_cast<U128>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    // The negative range reaches one further than the positive one. The magnitude
    // 9223372036854775808 does not fit std::int64_t, so it is negated in 128 bits before the cast.
    if (*value > kLimit + 1) return std::nullopt;
    return static_cast<std::int64_t>(-static_cast<__int128>(*value));
  }
  if (*value > kLimit) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

// Commas are dropped wherever they stand, without checking groups of three: "1,2" becomes "12".
std::string withoutCommas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ',') out += c;
  return out;
}

// Changes only A to Z and keeps the length, so an offset in the result is valid in the source too.
std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (isUpper(c)) c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (isLower(c)) c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The pieces are views into `text`, which must outlive them. There is one piece more than there
// are separators: "a..b" gives "a", "" and "b", and empty text gives one empty piece.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace text_processing::tn::en
