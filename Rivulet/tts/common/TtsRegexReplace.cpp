/*
 * Compiles the pattern anew on every call and lets the regex wrapper run the replacement, so
 * nothing is kept between calls.
 */
#include "Rivulet/tts/common/TtsRegexReplace.hpp"

#include "Rivulet/tts/common/detail/TtsRegex.hpp"

namespace rivulet::TtsRegexReplace {

std::string replaceMatches(
    std::string_view text, std::string_view pattern,
    const std::function<std::optional<std::string>(const std::vector<std::string>&)>& replace) {
  return tts_detail::TtsRegex(pattern).replace(text, replace);
}

}  // namespace rivulet::TtsRegexReplace
