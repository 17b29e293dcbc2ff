/*
 * Converts between UTF-8 and UTF-16 by way of Unicode scalars; toUtf8 relies on scalars to join
 * surrogate pairs and replace lone halves.
 */
#include "Tallow/text/Utf16.hpp"

#include "platform/core/Unicode.hpp"

namespace tallow::utf16 {

std::u16string fromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : platform::unicode::decodeUtf8(text)) {
    if (c >= 0x10000) {
      // U+1F600 becomes 0xF600 here; its upper bits give 0xD83D and its low ten bits 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::u32string scalars(std::u16string_view units) {
  std::u32string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // The bound on i + 1 makes a high surrogate at the very end fall through to the replacement
    // branch.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      // Skips the low half, already used by the pair.
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(u);
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view units) { return platform::unicode::encodeUtf8(scalars(units)); }

}  // namespace tallow::utf16
