// The package's configuration error: an operation asked for in a state that does not allow
// it. Its description is the message unchanged. Immutable; may be copied between threads.
#pragma once

#include <string>

#include "Tallow/core/Error.hpp"

namespace tallow {

class TallowError : public Error {
 public:
  enum class Code { invalidConfiguration };

  static TallowError invalidConfiguration(std::string message) {
    return TallowError(Code::invalidConfiguration, std::move(message));
  }

  Code code() const noexcept { return code_; }
  const std::string& message() const noexcept { return message_; }

 private:
  TallowError(Code code, std::string message) : Error(message), code_(code), message_(std::move(message)) {}
  Code code_;
  std::string message_;
};

}  // namespace tallow
