// The members that can still be read from a damaged JSON object: a file cut short, or one
// with a value that is not JSON, keeps every member before and after the bad one. Used for
// files whose members stand alone (the user's settings). Pure function; thread-safe.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The members of the object `text` begins with, in file order, each one whose key and
// value parse alone (a value within `maxDepth` levels); a member cut off by the end of the
// text is left out. Empty when the text does not begin with an object.
std::vector<std::pair<std::string, nlohmann::json>> salvageJsonObjectMembers(std::string_view text,
                                                                             int maxDepth);

}  // namespace platform
