/*
 * Looks at just two characters, the last before the caret and the first of the transcript, to
 * decide whether a single space goes between them.
 */
#include "Quedra/delivery/CaretSpacing.hpp"

#include <unicode/uchar.h>

#include "platform/core/Unicode.hpp"

namespace quedra {
namespace {

// White space and opening brackets ("(", "[", "{", "«", "（", "「", ...) take the next
// word without a space.
bool takesWordDirectly(char32_t character) {
  return platform::unicode::isWhitespace(character) ||
         u_charType(static_cast<UChar32>(character)) == U_START_PUNCTUATION;
}

}  // namespace

std::string spacedForCaret(std::string_view transcript, const std::optional<std::string>& textBeforeCaret) {
  if (!textBeforeCaret || textBeforeCaret->empty() || transcript.empty()) return std::string(transcript);
  const std::u32string before = platform::unicode::decodeUtf8(*textBeforeCaret);
  // A UTF-8 character takes at most four bytes, so this slice holds the whole first one. A later
  // character cut off at its end does not matter, as only front() is read.
  const std::u32string first = platform::unicode::decodeUtf8(transcript.substr(0, 4));
  if (takesWordDirectly(before.back()) || platform::unicode::isWhitespace(first.front()))
    return std::string(transcript);
  return " " + std::string(transcript);
}

}  // namespace quedra
