// The error of the Cohere recognizer: a kind and a message, described as the kind's prefix
// followed by the message. Immutable; safe to copy across threads.
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class CohereAsrError : public rivulet::Error {
 public:
  enum class Kind {
    modelNotFound,     // "Model not found: <message>"
    encodingFailed,    // "Encoding failed: <message>"
    decodingFailed,    // "Decoding failed: <message>"
    invalidInput,      // "Invalid input: <message>"
    generationFailed,  // "Generation failed: <message>"
  };

  static CohereAsrError modelNotFound(const std::string& message);
  static CohereAsrError encodingFailed(const std::string& message);
  static CohereAsrError decodingFailed(const std::string& message);
  static CohereAsrError invalidInput(const std::string& message);
  static CohereAsrError generationFailed(const std::string& message);

  Kind kind() const noexcept { return kind_; }
  const std::string& message() const noexcept { return message_; }
  std::string errorDescription() const { return what(); }

 private:
  CohereAsrError(Kind kind, const std::string& prefix, std::string message);

  Kind kind_;
  std::string message_;
};

}  // namespace rivulet
