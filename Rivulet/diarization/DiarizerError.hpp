// The failures of the online diarizer and its model, segmentation and embedding stages: a
// closed set of kinds, each with its fixed English message (`what()`). Immutable; safe to
// copy across threads.
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class DiarizerError : public Error {
 public:
  enum class Kind {
    processingFailed,           // "Processing failed: " + detail
    notInitialized,             // "Diarization system not initialized. Call initialize() first."
    modelDownloadFailed,        // "Failed to download required models."
    modelCompilationFailed,     // "Failed to compile models."
    embeddingExtractionFailed,  // "Failed to extract speaker embedding from audio."
    invalidAudioData,           // "Invalid audio data provided."
    memoryAllocationFailed,     // "Failed to allocate aligned memory."
    invalidArrayBounds,         // "Array bounds exceeded for zero-copy view."
    modelNotFound,              // "Model not found: " + detail (which model, where)
  };

  static DiarizerError processingFailed(const std::string& detail) {
    return DiarizerError(Kind::processingFailed, detail);
  }
  static DiarizerError notInitialized() { return DiarizerError(Kind::notInitialized); }
  static DiarizerError modelDownloadFailed() { return DiarizerError(Kind::modelDownloadFailed); }
  static DiarizerError modelCompilationFailed() { return DiarizerError(Kind::modelCompilationFailed); }
  static DiarizerError embeddingExtractionFailed() { return DiarizerError(Kind::embeddingExtractionFailed); }
  static DiarizerError invalidAudioData() { return DiarizerError(Kind::invalidAudioData); }
  static DiarizerError memoryAllocationFailed() { return DiarizerError(Kind::memoryAllocationFailed); }
  static DiarizerError invalidArrayBounds() { return DiarizerError(Kind::invalidArrayBounds); }
  static DiarizerError modelNotFound(const std::string& detail) {
    return DiarizerError(Kind::modelNotFound, detail);
  }

  Kind kind() const noexcept { return kind_; }

 private:
  explicit DiarizerError(Kind kind, const std::string& detail = {});

  Kind kind_;
};

}  // namespace rivulet
