/*
 * Cleans up recognizer text: one function trims on decoded code points, the other replaces a
 * marker directly in the UTF-8 bytes.
 */
#include "Rivulet/core/TextTrim.hpp"

#include "platform/core/Unicode.hpp"

namespace rivulet::detail {

std::string trimSpacesAndTabs(std::string_view text) {
  // Decoding makes a multi-byte space one element, so trimming cannot split a character.
  const std::u32string scalars = platform::unicode::decodeUtf8(text);
  std::size_t begin = 0;
  std::size_t end = scalars.size();
  while (begin < end && platform::unicode::isSpaceOrTab(scalars[begin])) ++begin;
  while (end > begin && platform::unicode::isSpaceOrTab(scalars[end - 1])) --end;
  // Untouched text is returned with its original bytes, without a round trip through the decoder.
  if (begin == 0 && end == scalars.size()) return std::string(text);
  return platform::unicode::encodeUtf8(std::u32string_view(scalars).substr(begin, end - begin));
}

std::string replaceWordBoundary(std::string_view text, std::string_view replacement) {
  static constexpr std::string_view kMark = "\u2581";
  std::string result;
  result.reserve(text.size());
  std::size_t position = 0;
  while (true) {
    const std::size_t found = text.find(kMark, position);
    if (found == std::string_view::npos) break;
    result.append(text.substr(position, found - position));
    result.append(replacement);
    // Skips all three UTF-8 bytes of the mark; adjacent marks each yield their own replacement.
    position = found + kMark.size();
  }
  result.append(text.substr(position));
  return result;
}

}  // namespace rivulet::detail
