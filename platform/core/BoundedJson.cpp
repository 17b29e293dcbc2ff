#include "platform/core/BoundedJson.hpp"

#include <string>

namespace platform {

JsonTooDeep::JsonTooDeep(int maxDepth)
    : std::runtime_error("nested deeper than " + std::to_string(maxDepth) + " levels") {}

nlohmann::json parseBoundedJson(std::string_view text, int maxDepth) {
  return nlohmann::json::parse(text, [maxDepth](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (depth > maxDepth) throw JsonTooDeep(maxDepth);
    return true;
  });
}

}  // namespace platform
