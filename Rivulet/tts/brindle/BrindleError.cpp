/*
 * Builds the engine's errors: each factory pairs its kind with a finished message through the
 * private constructor, so outside code cannot give a kind other wording. Details are inserted
 * unaltered.
 */
#include "Rivulet/tts/brindle/BrindleError.hpp"

namespace rivulet {

BrindleError BrindleError::downloadFailed(const std::string& text) {
  return {Kind::downloadFailed, "Brindle model download failed: " + text};
}

BrindleError BrindleError::modelFileNotFound(const std::string& name) {
  return {Kind::modelFileNotFound, "Brindle model file not found: " + name};
}

BrindleError BrindleError::corruptedModel(const std::string& name, const std::string& underlying) {
  return {Kind::corruptedModel, "Brindle model " + name + " failed to load: " + underlying};
}

// BrindleManager::synthesize turns a std::exception from the phonemizer into this, with its what()
// as `text`.
BrindleError BrindleError::phonemizationFailed(const std::string& text) {
  return {Kind::phonemizationFailed, "Brindle phonemization failed: " + text};
}

BrindleError BrindleError::inputProcessingFailed(const std::string& text) {
  return {Kind::inputProcessingFailed, "Brindle input processing failed: " + text};
}

// Does not compare the two numbers; the caller decides that the limit is exceeded. With 2100 and
// 2048 the message names both.
BrindleError BrindleError::durationOverflow(long frames, int maxFrames) {
  return {Kind::durationOverflow, "Predicted duration " + std::to_string(frames) +
                                      " frames exceeds the largest bucket (" + std::to_string(maxFrames) +
                                      "); shorten the input chunk."};
}

BrindleError BrindleError::predictionFailed(const std::string& text) {
  return {Kind::predictionFailed, "Brindle CoreML prediction failed: " + text};
}

BrindleError BrindleError::notInitialized() {
  return {Kind::notInitialized, "Brindle backend is not initialized; call initialize() first."};
}

}  // namespace rivulet
