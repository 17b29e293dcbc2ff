// JSON text parsed with a bound on nesting. The parser itself is iterative, but converting,
// decoding and destroying a document recurse once per level: a file nested thousands of
// levels deep would exhaust the stack there, so it is refused while it is parsed.
// Pure function; thread-safe.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace platform {

// A document nested deeper than the bound the caller gave.
class JsonTooDeep : public std::runtime_error {
 public:
  explicit JsonTooDeep(int maxDepth);
};

// Throws JsonTooDeep past `maxDepth` levels, nlohmann::json::parse_error for text that is
// not JSON.
nlohmann::json parseBoundedJson(std::string_view text, int maxDepth);

}  // namespace platform
