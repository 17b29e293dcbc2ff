/*
 * Builds the message for each failure kind once, at construction, and keeps the kind and raw
 * detail beside it for callers that branch on them.
 */
#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"

namespace rivulet {
namespace {

std::string describe(OfflineDiarizationError::Kind kind, const std::string& detail) {
  switch (kind) {
    case OfflineDiarizationError::Kind::modelNotLoaded:
      return "Model not loaded: " + detail;
    case OfflineDiarizationError::Kind::invalidConfiguration:
      return "Invalid configuration: " + detail;
    case OfflineDiarizationError::Kind::invalidBatchSize:
      return "Invalid batch size: " + detail;
    case OfflineDiarizationError::Kind::processingFailed:
      return "Processing failed: " + detail;
    case OfflineDiarizationError::Kind::exportFailed:
      return "Failed to export data: " + detail;
    // The detail is ignored for this kind.
    case OfflineDiarizationError::Kind::noSpeechDetected:
      return "No speech detected in audio";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "";
}

}  // namespace

// The base class receives the finished text, while detail_ keeps the part without a prefix.
OfflineDiarizationError::OfflineDiarizationError(Kind kind, const std::string& detail)
    : Error(describe(kind, detail)), kind_(kind), detail_(detail) {}

}  // namespace rivulet
