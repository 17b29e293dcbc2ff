// The error of the Brindle engine, a closed set of kinds with English messages. Immutable;
// safe to copy across threads.
#pragma once

#include <string>

#include "Rivulet/tts/common/EngineError.hpp"

namespace rivulet {

enum class BrindleErrorKind {
  downloadFailed,
  modelFileNotFound,
  corruptedModel,
  phonemizationFailed,
  inputProcessingFailed,
  durationOverflow,
  predictionFailed,
  notInitialized,
};

class BrindleError : public EngineError<BrindleErrorKind> {
 public:
  // "Brindle model download failed: " + text
  static BrindleError downloadFailed(const std::string& text);
  // "Brindle model file not found: " + name
  static BrindleError modelFileNotFound(const std::string& name);
  // "Brindle model " + name + " failed to load: " + underlying
  static BrindleError corruptedModel(const std::string& name, const std::string& underlying);
  // "Brindle phonemization failed: " + text
  static BrindleError phonemizationFailed(const std::string& text);
  // "Brindle input processing failed: " + text
  static BrindleError inputProcessingFailed(const std::string& text);
  // "Predicted duration <frames> frames exceeds the largest bucket (<max>); shorten the input chunk."
  static BrindleError durationOverflow(long frames, int maxFrames);
  // "Brindle CoreML prediction failed: " + text
  static BrindleError predictionFailed(const std::string& text);
  // "Brindle backend is not initialized; call initialize() first."
  static BrindleError notInitialized();

 private:
  BrindleError(Kind kind, const std::string& message) : EngineError(kind, message) {}
};

}  // namespace rivulet
