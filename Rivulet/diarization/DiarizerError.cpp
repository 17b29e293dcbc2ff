/*
 * Turns an error kind into its message once, at construction, and hands the text to the base
 * class.
 */
#include "Rivulet/diarization/DiarizerError.hpp"

namespace rivulet {
namespace {

// Uses `detail` only for processingFailed and modelNotFound; for the other kinds it is dropped.
std::string describe(DiarizerError::Kind kind, const std::string& detail) {
  switch (kind) {
    case DiarizerError::Kind::processingFailed:
      return "Processing failed: " + detail;
    case DiarizerError::Kind::notInitialized:
      return "Diarization system not initialized. Call initialize() first.";
    case DiarizerError::Kind::modelDownloadFailed:
      return "Failed to download required models.";
    case DiarizerError::Kind::modelCompilationFailed:
      return "Failed to compile models.";
    case DiarizerError::Kind::embeddingExtractionFailed:
      return "Failed to extract speaker embedding from audio.";
    case DiarizerError::Kind::invalidAudioData:
      return "Invalid audio data provided.";
    case DiarizerError::Kind::memoryAllocationFailed:
      return "Failed to allocate aligned memory.";
    case DiarizerError::Kind::invalidArrayBounds:
      return "Array bounds exceeded for zero-copy view.";
    case DiarizerError::Kind::modelNotFound:
      return "Model not found: " + detail;
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new kind lacks a message.
  return "";
}

}  // namespace

// The base is built before kind_, so describe must read the parameter, not the member.
DiarizerError::DiarizerError(Kind kind, const std::string& detail)
    : Error(describe(kind, detail)), kind_(kind) {}

}  // namespace rivulet
