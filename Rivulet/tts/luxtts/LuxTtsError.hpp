// The LuxTTS engine's error: a closed set of kinds, each with its English message
// (`what()`). Immutable; safe to copy across threads.
#pragma once

#include <cstdint>
#include <string>

#include "Rivulet/tts/common/EngineError.hpp"

namespace rivulet {

enum class LuxTtsErrorKind {
  downloadFailed,
  modelFileNotFound,
  corruptedModel,
  tokenizerFailed,
  invalidPromptAudio,
  inputTooLong,
  degenerateDuration,
  inferenceFailed,
  notInitialized,
};

class LuxTtsError : public EngineError<LuxTtsErrorKind> {
 public:
  static LuxTtsError downloadFailed(const std::string& text);
  static LuxTtsError modelFileNotFound(const std::string& name);
  static LuxTtsError corruptedModel(const std::string& name, const std::string& underlying);
  static LuxTtsError tokenizerFailed(const std::string& text);
  static LuxTtsError invalidPromptAudio(const std::string& text);
  static LuxTtsError inputTooLong(const std::string& text);
  static LuxTtsError degenerateDuration(std::int64_t featuresLength, std::int64_t tokensCount);
  static LuxTtsError inferenceFailed(const std::string& stage, const std::string& underlying);
  static LuxTtsError notInitialized();

  // The stage of inferenceFailed, else empty.
  const std::string& stage() const noexcept { return stage_; }

 private:
  LuxTtsError(Kind kind, const std::string& message, std::string stage = {});

  std::string stage_;
};

}  // namespace rivulet
