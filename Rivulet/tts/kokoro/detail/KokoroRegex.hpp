// Replaces every match of an ICU pattern in UTF-8 text through a function of its groups
// (index 0 the whole match, a group that took no part empty); nothing keeps the match.
// The patterns are constants: one that does not compile is a programming error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet::kokoro_detail {

std::string replaceMatches(
    std::string_view text, std::string_view pattern,
    const std::function<std::optional<std::string>(const std::vector<std::string>&)>& replace);

}  // namespace rivulet::kokoro_detail
