/*
 * Converts the text to UTF-16, walks the matches from left to right and builds a new string from
 * the untouched stretches and the callback's replacements. Offsets are UTF-16 units of the source,
 * so they must not be applied to the UTF-8 input.
 */
#include "Rivulet/tts/kokoro/detail/KokoroRegex.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

namespace rivulet::kokoro_detail {

std::string replaceMatches(
    std::string_view text, std::string_view pattern,
    const std::function<std::optional<std::string>(const std::vector<std::string>&)>& replace) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), pattern.size())), 0, status));
  if (U_FAILURE(status)) throw std::logic_error("invalid regex " + std::string(pattern));
  // The matcher refers to source rather than copying it, so source has to stay alive and unchanged
  // through the loop.
  std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(source, status));
  icu::UnicodeString out;
  int32_t previous = 0;
  while (matcher->find(status) && U_SUCCESS(status)) {
    const int32_t start = matcher->start(status);
    const int32_t end = matcher->end(status);
    std::vector<std::string> groups;
    for (int32_t g = 0; g <= matcher->groupCount(); ++g) {
      std::string group;
      // ICU reports start -1 for a group that took no part; its empty string still goes into the
      // list, so group numbers keep matching vector indices.
      if (matcher->start(g, status) >= 0) matcher->group(g, status).toUTF8String(group);
      groups.push_back(std::move(group));
    }
    out.append(source, previous, start - previous);
    if (const std::optional<std::string> replacement = replace(groups))
      out.append(icu::UnicodeString::fromUTF8(*replacement));
    else
      out.append(source, start, end - start);
    // The next untouched stretch begins where this match ended, whether it was replaced or kept.
    previous = end;
  }
  out.append(source, previous, source.length() - previous);
  std::string result;
  out.toUTF8String(result);
  return result;
}

}  // namespace rivulet::kokoro_detail
