/*
 * Builds, describes and compares the package's errors.
 */
#include "Susurra/core/WhisperError.hpp"

#include "Tallow/core/Logging.hpp"
#include "platform/core/Unicode.hpp"

namespace susurra {

// The base is initialized first, so it reads the message before message_ moves it away.
WhisperError::WhisperError(Code code, std::string message)
    : Error(message), code_(code), message_(std::move(message)) {}

std::string WhisperError::errorDescription() const {
  tallow::Logging::error(message_);
  return message_;
}

// An accented letter equals its base letter plus combining accent.
bool WhisperError::operator==(const WhisperError& other) const {
  return code_ == other.code_ &&
         platform::unicode::normalizeNfc(message_) == platform::unicode::normalizeNfc(other.message_);
}

}  // namespace susurra
