// The failures of the LS-EEND diarizer, its model and its feature provider: a closed set of
// kinds with English messages (`what()`).
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class LSEENDError : public Error {
 public:
  enum class Kind {
    initializationFailed,  // the model or its metadata cannot be used; the message says why
    inferenceFailed,       // a prediction's output cannot be read
    invalidInputSize,      // "Input size mismatch: new=<count> expected=<count>"
    notInitialized,        // "LS-EEND diarizer not initialized. Attach a model first."
  };

  static LSEENDError initializationFailed(const std::string& message) {
    return {Kind::initializationFailed, message};
  }
  static LSEENDError inferenceFailed(const std::string& message) { return {Kind::inferenceFailed, message}; }
  static LSEENDError invalidInputSize(std::int64_t given, std::int64_t expected) {
    return {Kind::invalidInputSize,
            "Input size mismatch: new=" + std::to_string(given) + " expected=" + std::to_string(expected)};
  }
  static LSEENDError notInitialized() {
    return {Kind::notInitialized, "LS-EEND diarizer not initialized. Attach a model first."};
  }

  Kind kind() const noexcept { return kind_; }

 private:
  LSEENDError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}

  Kind kind_;
};

}  // namespace rivulet
