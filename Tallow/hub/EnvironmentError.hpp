// The errors of the local hub cache and of offline mode: a fixed prefix and a text.
// Immutable; may be copied between threads.
#pragma once

#include <string>

#include "Tallow/core/Error.hpp"

namespace tallow {

class EnvironmentError : public Error {
 public:
  enum class Code { invalidMetadataError, offlineModeError, fileIntegrityError, fileWriteError };

  static EnvironmentError invalidMetadataError(const std::string& text) {
    return EnvironmentError(Code::invalidMetadataError, "Invalid metadata: ", text);
  }
  static EnvironmentError offlineModeError(const std::string& text) {
    return EnvironmentError(Code::offlineModeError, "Offline mode error: ", text);
  }
  static EnvironmentError fileIntegrityError(const std::string& text) {
    return EnvironmentError(Code::fileIntegrityError, "File integrity check failed: ", text);
  }
  static EnvironmentError fileWriteError(const std::string& text) {
    return EnvironmentError(Code::fileWriteError, "Failed to write file: ", text);
  }

  Code code() const noexcept { return code_; }
  const std::string& text() const noexcept { return text_; }

 private:
  EnvironmentError(Code code, const std::string& prefix, const std::string& text)
      : Error(prefix + text), code_(code), text_(text) {}
  Code code_;
  std::string text_;
};

}  // namespace tallow
