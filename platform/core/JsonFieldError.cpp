/*
 * Pairs each kind with its message; the constructor is private, so outside code gets these errors
 * through the factories and kind and text stay in step.
 */
#include "platform/core/JsonFieldError.hpp"

namespace platform {

JsonFieldError JsonFieldError::notAnObject() {
  return JsonFieldError(Kind::notAnObject, "not a JSON object");
}

JsonFieldError JsonFieldError::missingMember(std::string_view key) {
  return JsonFieldError(Kind::missingMember, "missing member \"" + std::string(key) + "\"");
}

// For example, "age" and "an integer" give: member "age" is not an integer.
JsonFieldError JsonFieldError::mistyped(std::string_view key, std::string_view expected) {
  return JsonFieldError(Kind::mistyped,
                        "member \"" + std::string(key) + "\" is not " + std::string(expected));
}

JsonFieldError JsonFieldError::notFinite(std::string_view key) {
  return JsonFieldError(Kind::notFinite, "member \"" + std::string(key) + "\" is not a finite number");
}

JsonFieldError JsonFieldError::notEncodable(std::string_view what, std::string_view cause) {
  return JsonFieldError(Kind::notEncodable, std::string(what) + " cannot be encoded: " + std::string(cause));
}

}  // namespace platform
