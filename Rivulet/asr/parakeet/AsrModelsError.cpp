/*
 * Turns each failure kind into an exception whose text is a fixed prefix followed by the caller's
 * detail, inserted as given, so the kind and its wording cannot drift apart.
 */
#include "Rivulet/asr/parakeet/AsrModelsError.hpp"

namespace rivulet {

AsrModelsError AsrModelsError::modelNotFound(const std::string& fileName,
                                             const std::filesystem::path& location) {
  return AsrModelsError(Kind::modelNotFound,
                        "ASR model '" + fileName + "' not found at: " + location.string());
}

AsrModelsError AsrModelsError::downloadFailed(const std::string& message) {
  return AsrModelsError(Kind::downloadFailed, "Failed to download ASR models: " + message);
}

AsrModelsError AsrModelsError::loadingFailed(const std::string& message) {
  return AsrModelsError(Kind::loadingFailed, "Failed to load ASR models: " + message);
}

// The sentence break is added here, so pass `message` without a final period: "bad weights"
// becomes "...models: bad weights. Try deleting...".
AsrModelsError AsrModelsError::modelCompilationFailed(const std::string& message) {
  return AsrModelsError(Kind::modelCompilationFailed, "Failed to compile ASR models: " + message +
                                                          ". Try deleting the models and re-downloading.");
}

}  // namespace rivulet
