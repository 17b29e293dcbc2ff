/*
 * Builds the error texts from one switch over the code. The factory appends the caller's message
 * to its prefix, while the public constructor uses the description as it stands.
 */
#include "Rivulet/core/DiarizerError.hpp"

namespace rivulet {
namespace {

const char* describe(DiarizerError::Code code) {
  switch (code) {
    case DiarizerError::Code::processingFailed:
      return "Processing failed: ";
    case DiarizerError::Code::notInitialized:
      return "Diarization system not initialized. Call initialize() first.";
    case DiarizerError::Code::modelDownloadFailed:
      return "Failed to download required models.";
    case DiarizerError::Code::modelCompilationFailed:
      return "Failed to compile CoreML models.";
    case DiarizerError::Code::embeddingExtractionFailed:
      return "Failed to extract speaker embedding from audio.";
    case DiarizerError::Code::invalidAudioData:
      return "Invalid audio data provided.";
    case DiarizerError::Code::memoryAllocationFailed:
      return "Failed to allocate ANE-aligned memory.";
    case DiarizerError::Code::invalidArrayBounds:
      return "Array bounds exceeded for zero-copy view.";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new code lacks its text.
  return "";
}

}  // namespace

DiarizerError DiarizerError::processingFailed(const std::string& message) {
  return {Code::processingFailed, std::string(describe(Code::processingFailed)) + message};
}

// Delegates to the private two-argument constructor, which stores the text and the code together.
DiarizerError::DiarizerError(Code code) : DiarizerError(code, describe(code)) {}

}  // namespace rivulet
