// The failures of the Sortformer diarizers, their models and their streaming state: a closed
// set of kinds, each with its fixed English message (`what()`).
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class SortformerError : public Error {
 public:
  enum class Kind {
    modelLoadFailed,          // "Failed to load Sortformer model: " + detail
    preprocessorFailed,       // "Preprocessor failed: " + detail
    inferenceFailed,          // "Inference failed: " + detail
    invalidState,             // "Invalid state: " + detail
    configurationError,       // "Configuration error: " + detail
    insufficientChunkLength,  // "Insufficient chunk length: " + detail
    insufficientPredsLength,  // "Insufficient preds length: " + detail
    notInitialized,           // "Sortformer diarizer not initialized. Call initialize() first."
    invalidAudioData,         // "Invalid audio data provided."
  };

  static SortformerError modelLoadFailed(const std::string& detail) {
    return {Kind::modelLoadFailed, detail};
  }
  static SortformerError preprocessorFailed(const std::string& detail) {
    return {Kind::preprocessorFailed, detail};
  }
  static SortformerError inferenceFailed(const std::string& detail) {
    return {Kind::inferenceFailed, detail};
  }
  static SortformerError invalidState(const std::string& detail) { return {Kind::invalidState, detail}; }
  static SortformerError configurationError(const std::string& detail) {
    return {Kind::configurationError, detail};
  }
  static SortformerError insufficientChunkLength(const std::string& detail) {
    return {Kind::insufficientChunkLength, detail};
  }
  static SortformerError insufficientPredsLength(const std::string& detail) {
    return {Kind::insufficientPredsLength, detail};
  }
  static SortformerError notInitialized() { return {Kind::notInitialized, {}}; }
  static SortformerError invalidAudioData() { return {Kind::invalidAudioData, {}}; }

  Kind kind() const noexcept { return kind_; }

 private:
  SortformerError(Kind kind, const std::string& detail);

  Kind kind_;
};

}  // namespace rivulet
