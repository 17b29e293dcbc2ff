/*
 * Classifies a character by decoding its first scalar with ICU and testing that scalar alone, so
 * combining marks after it have no effect. Empty text or a malformed leading sequence gives no
 * scalar, and the tests on that scalar then answer false. The integer parse is separate and works
 * on plain ASCII bytes.
 */
#include "Rivulet/tts/common/detail/TtsCharacters.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <limits>

#include "platform/core/Unicode.hpp"

namespace rivulet::tts_detail {
namespace {

std::optional<UChar32> firstScalar(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int32_t offset = 0;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()), c);
  // U8_NEXT signals an ill-formed sequence with a negative value.
  if (c < 0) return std::nullopt;
  return c;
}

}  // namespace

bool isNumberCharacter(std::string_view character) {
  const auto c = firstScalar(character);
  return c && u_getIntPropertyValue(*c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool containsNumberCharacter(std::string_view text) {
  for (const auto& character : platform::unicode::graphemeClusters(text))
    if (isNumberCharacter(character)) return true;
  return false;
}

bool isLetterCharacter(std::string_view character) {
  const auto c = firstScalar(character);
  return c && u_isalpha(*c);
}

bool isWhitespaceCharacter(std::string_view character) {
  const auto c = firstScalar(character);
  return c && platform::unicode::isWhitespace(static_cast<char32_t>(*c));
}

std::optional<std::int64_t> parseStrictInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate as a negative value so that the most negative integer fits.
  std::int64_t value = 0;
  constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const int digit = ch - '0';
    // Tests before multiplying, since signed overflow is undefined. With value
    // -922337203685477580, digit 8 passes and lands exactly on the minimum, while digit 9 makes
    // the bound -922337203685477579 and is refused.
    if (value < (lowest + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // The minimum has no positive counterpart, so 9223372036854775808 parses only with a minus sign.
  if (value == lowest) return std::nullopt;
  return -value;
}

std::string trimWhitespaceAndNewlines(std::string_view text) {
  return std::string(platform::unicode::trimWhitespace(text));
}

}  // namespace rivulet::tts_detail
