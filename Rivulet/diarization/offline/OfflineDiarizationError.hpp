// The failures of the offline diarizer and its stages: a closed set of kinds, each with its
// fixed English message (`what()`). Immutable; safe to copy across threads.
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class OfflineDiarizationError : public Error {
 public:
  enum class Kind {
    modelNotLoaded,        // "Model not loaded: " + detail
    invalidConfiguration,  // "Invalid configuration: " + detail
    invalidBatchSize,      // "Invalid batch size: " + detail
    processingFailed,      // "Processing failed: " + detail
    exportFailed,          // "Failed to export data: " + detail
    noSpeechDetected,      // "No speech detected in audio"
  };

  static OfflineDiarizationError modelNotLoaded(const std::string& detail) {
    return {Kind::modelNotLoaded, detail};
  }
  static OfflineDiarizationError invalidConfiguration(const std::string& detail) {
    return {Kind::invalidConfiguration, detail};
  }
  static OfflineDiarizationError invalidBatchSize(const std::string& detail) {
    return {Kind::invalidBatchSize, detail};
  }
  static OfflineDiarizationError processingFailed(const std::string& detail) {
    return {Kind::processingFailed, detail};
  }
  static OfflineDiarizationError exportFailed(const std::string& detail) {
    return {Kind::exportFailed, detail};
  }
  static OfflineDiarizationError noSpeechDetected() { return {Kind::noSpeechDetected, {}}; }

  Kind kind() const noexcept { return kind_; }
  // The payload without the kind's prefix.
  const std::string& detail() const noexcept { return detail_; }

 private:
  OfflineDiarizationError(Kind kind, const std::string& detail);
  Kind kind_;
  std::string detail_;
};

}  // namespace rivulet
