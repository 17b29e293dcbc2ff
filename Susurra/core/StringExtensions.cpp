/*
 * Reduces words to a comparable form and strips token markers, working on code points where
 * Unicode matters and on bytes where the markers are ASCII.
 */
#include "Susurra/core/StringExtensions.hpp"

#include <unicode/uchar.h>

#include "platform/core/Unicode.hpp"

namespace susurra {

std::string normalized(std::string_view text) {
  std::u32string lowered = platform::unicode::decodeUtf8(platform::unicode::toLower(text));
  std::u32string kept;
  for (char32_t c : lowered) {
    // Must precede the punctuation test, which would drop the hyphen and turn "well-known" into
    // "wellknown".
    if (c == U'-') c = U' ';
    if (u_ispunct(static_cast<UChar32>(c))) continue;
    kept.push_back(c);
  }
  std::u32string collapsed;
  for (char32_t c : kept) {
    // "a - b" reaches this loop with three spaces and leaves with one; tabs and line breaks are
    // not merged.
    if (c == U' ' && !collapsed.empty() && collapsed.back() == U' ') continue;
    collapsed.push_back(c);
  }
  return std::string(platform::unicode::trimWhitespace(platform::unicode::encodeUtf8(collapsed)));
}

std::string trimmingSpecialTokenCharacters(std::string_view text) {
  auto special = [](char c) { return c == '<' || c == '|' || c == '>'; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && special(text[begin])) ++begin;
  while (end > begin && special(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace susurra
