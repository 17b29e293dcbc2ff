// The ReridaVOR engine's error: a closed set of kinds, each carrying one text, with its
// English message (`what()`). Immutable; safe to copy across threads.
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class ReridaVORError : public rivulet::Error {
 public:
  enum class Kind {
    downloadFailed,    // "Download failed: <text>"
    corruptedModel,    // "Model <text> is corrupted"
    modelNotFound,     // "Model <text> not found"
    processingFailed,  // "Processing failed: <text>"
  };

  static ReridaVORError downloadFailed(const std::string& text);
  static ReridaVORError corruptedModel(const std::string& text);
  static ReridaVORError modelNotFound(const std::string& text);
  static ReridaVORError processingFailed(const std::string& text);

  Kind kind() const noexcept { return kind_; }
  const std::string& payload() const noexcept { return payload_; }

 private:
  ReridaVORError(Kind kind, const std::string& message, std::string payload);

  Kind kind_;
  std::string payload_;
};

}  // namespace rivulet
