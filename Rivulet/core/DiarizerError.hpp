// The failures of the diarizers and of the memory helpers they share.
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class DiarizerError : public Error {
 public:
  enum class Code {
    processingFailed,
    notInitialized,
    modelDownloadFailed,
    modelCompilationFailed,
    embeddingExtractionFailed,
    invalidAudioData,
    memoryAllocationFailed,
    invalidArrayBounds,
  };

  // "Processing failed: " and the message.
  static DiarizerError processingFailed(const std::string& message);
  // A case without a message of its own (not processingFailed), with its description.
  explicit DiarizerError(Code code);

  Code code() const noexcept { return code_; }

 private:
  DiarizerError(Code code, const std::string& description) : Error(description), code_(code) {}
  Code code_;
};

}  // namespace rivulet
