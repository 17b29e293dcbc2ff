/*
 * Builds the text of a SortformerError from its kind and detail, inside the constructor's
 * initializer list, so that the base Error receives the finished message while the kind is stored
 * beside it for callers that branch on it.
 */
#include "Rivulet/diarization/sortformer/SortformerError.hpp"

namespace rivulet {
namespace {

std::string describe(SortformerError::Kind kind, const std::string& detail) {
  using Kind = SortformerError::Kind;
  switch (kind) {
    case Kind::modelLoadFailed:
      return "Failed to load Sortformer model: " + detail;
    case Kind::preprocessorFailed:
      return "Preprocessor failed: " + detail;
    case Kind::inferenceFailed:
      return "Inference failed: " + detail;
    case Kind::invalidState:
      return "Invalid state: " + detail;
    case Kind::configurationError:
      return "Configuration error: " + detail;
    case Kind::insufficientChunkLength:
      return "Insufficient chunk length: " + detail;
    case Kind::insufficientPredsLength:
      return "Insufficient preds length: " + detail;
    case Kind::notInitialized:
      // This kind and invalidAudioData have a fixed text and ignore the detail.
      return "Sortformer diarizer not initialized. Call initialize() first.";
    case Kind::invalidAudioData:
      return "Invalid audio data provided.";
  }
  // Reached only by a value outside the enumeration, since the switch returns for each kind.
  return detail;
}

}  // namespace

SortformerError::SortformerError(Kind kind, const std::string& detail)
    : Error(describe(kind, detail)), kind_(kind) {}

}  // namespace rivulet
