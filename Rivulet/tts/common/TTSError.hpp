// The shared error of the synthesis side: a closed set of kinds, each with its English
// message (`what()`, also `errorDescription()`). Immutable; safe to copy across threads.
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class TTSError : public rivulet::Error {
 public:
  enum class Kind {
    downloadFailed,    // "Download failed: <message>"
    corruptedModel,    // "Model <name> is corrupted"
    modelNotFound,     // "Model <name> not found"
    processingFailed,  // "Processing failed: <message>"
  };

  static TTSError downloadFailed(const std::string& message);
  static TTSError corruptedModel(const std::string& name);
  static TTSError modelNotFound(const std::string& name);
  static TTSError processingFailed(const std::string& message);

  Kind kind() const noexcept { return kind_; }
  // The message or model name the error carries.
  const std::string& payload() const noexcept { return payload_; }
  std::string errorDescription() const { return what(); }

 private:
  TTSError(Kind kind, const std::string& description, std::string payload);

  Kind kind_;
  std::string payload_;
};

}  // namespace rivulet
