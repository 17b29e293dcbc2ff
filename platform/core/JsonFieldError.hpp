// The error of a strict JSON member reading or writing: a closed set of kinds, each with an
// English message naming the member. Immutable; may be copied between threads.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Error.hpp"

namespace platform {

class JsonFieldError : public Error {
 public:
  enum class Kind {
    notAnObject,    // "not a JSON object"
    missingMember,  // "missing member \"key\""
    mistyped,       // "member \"key\" is not <expected>"
    notFinite,      // "member \"key\" is not a finite number"
    notEncodable,   // "<what> cannot be encoded: <cause>"
  };

  static JsonFieldError notAnObject();
  static JsonFieldError missingMember(std::string_view key);
  // `expected` reads after "is not", e.g. "a string", "an integer".
  static JsonFieldError mistyped(std::string_view key, std::string_view expected);
  static JsonFieldError notFinite(std::string_view key);
  static JsonFieldError notEncodable(std::string_view what, std::string_view cause);

  Kind kind() const noexcept { return kind_; }

 private:
  JsonFieldError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}

  Kind kind_;
};

}  // namespace platform
