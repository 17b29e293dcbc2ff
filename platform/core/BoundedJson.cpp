#include "platform/core/BoundedJson.hpp"

#include <string>

namespace platform {

JsonTooDeep::JsonTooDeep(int maxDepth)
    : std::runtime_error("nested deeper than " + std::to_string(maxDepth) + " levels") {}

}  // namespace platform
