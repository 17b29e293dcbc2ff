// The error of the StyleTTS2 engine, a closed set of kinds with English messages. It lives
// beside the shared front end because the StyleTTS2 phonemizer, which Brindle reuses,
// raises it. Immutable; safe to copy across threads.
#pragma once

#include <string>

#include "Rivulet/tts/common/EngineError.hpp"

namespace rivulet {

enum class StyleTTS2ErrorKind {
  modelFileNotFound,
  corruptedModel,
  downloadFailed,
  unsupportedReferenceAudio,
  textTooLong,
  noBucketAvailable,
  phonemizationFailed,
  inferenceFailed,
  invalidTensorShape,
  notInitialized,
};

class StyleTTS2Error : public EngineError<StyleTTS2ErrorKind> {
 public:
  // "StyleTTS2 model file not found: " + name
  static StyleTTS2Error modelFileNotFound(const std::string& name);
  // "StyleTTS2 model appears corrupted: " + name + " (" + underlying + ")"
  static StyleTTS2Error corruptedModel(const std::string& name, const std::string& underlying);
  // "StyleTTS2 download failed: " + text
  static StyleTTS2Error downloadFailed(const std::string& text);
  // "StyleTTS2 reference audio could not be loaded: " + text
  static StyleTTS2Error unsupportedReferenceAudio(const std::string& text);
  // "Text produced <n> tokens; StyleTTS2 max bucket holds <max>."
  static StyleTTS2Error textTooLong(int tokenCount, int maxLength);
  // "No StyleTTS2 token-axis bucket fits <n> tokens (max bucket = 256)."
  static StyleTTS2Error noBucketAvailable(int tokenCount);
  // "StyleTTS2 phonemization failed: " + text
  static StyleTTS2Error phonemizationFailed(const std::string& text);
  // "StyleTTS2 " + stage + " inference failed: " + underlying
  static StyleTTS2Error inferenceFailed(const std::string& stage, const std::string& underlying);
  // "StyleTTS2 " + stage + " tensor shape mismatch: expected " + expected + ", got " + got
  static StyleTTS2Error invalidTensorShape(const std::string& stage, const std::string& expected,
                                           const std::string& got);
  // "StyleTTS2 manager has not been initialized. Call initialize() first."
  static StyleTTS2Error notInitialized();

  // The token count of textTooLong and noBucketAvailable, else 0.
  int tokenCount() const noexcept { return tokenCount_; }
  // The stage of inferenceFailed and invalidTensorShape, else empty.
  const std::string& stage() const noexcept { return stage_; }

 private:
  StyleTTS2Error(Kind kind, const std::string& message, int tokenCount = 0, std::string stage = {});

  int tokenCount_;
  std::string stage_;
};

}  // namespace rivulet
