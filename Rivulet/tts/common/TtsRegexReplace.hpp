// Every match of an ICU pattern in UTF-8 text replaced through a function of its groups, for
// engine front ends outside this folder. A pattern that does not compile is a programming
// error (std::logic_error). Stateless; thread-safe.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet::TtsRegexReplace {

// `replace` receives the whole match and the capture groups as texts (a group that took no
// part is empty); nothing keeps the match as written.
std::string replaceMatches(
    std::string_view text, std::string_view pattern,
    const std::function<std::optional<std::string>(const std::vector<std::string>&)>& replace);

}  // namespace rivulet::TtsRegexReplace
