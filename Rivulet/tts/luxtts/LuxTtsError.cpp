/*
 * Builds the engine's errors through one named factory per kind, which puts the caller's details
 * into a fixed English sentence. All of them go through the private constructor, so kind and
 * message are paired here and nowhere else.
 */
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"

namespace rivulet {

// Must not become explicit: the factories return braced lists, which need an implicit constructor.
// The stage stays empty unless a factory passes one.
LuxTtsError::LuxTtsError(Kind kind, const std::string& message, std::string stage)
    : EngineError(kind, message), stage_(std::move(stage)) {}

LuxTtsError LuxTtsError::downloadFailed(const std::string& text) {
  return {Kind::downloadFailed, "LuxTTS model download failed: " + text};
}

LuxTtsError LuxTtsError::modelFileNotFound(const std::string& name) {
  return {Kind::modelFileNotFound, "LuxTTS model file not found: " + name};
}

LuxTtsError LuxTtsError::corruptedModel(const std::string& name, const std::string& underlying) {
  return {Kind::corruptedModel, "LuxTTS model " + name + " failed to load: " + underlying};
}

LuxTtsError LuxTtsError::tokenizerFailed(const std::string& text) {
  return {Kind::tokenizerFailed, "LuxTTS tokenizer failure: " + text};
}

LuxTtsError LuxTtsError::invalidPromptAudio(const std::string& text) {
  return {Kind::invalidPromptAudio, "LuxTTS prompt audio invalid: " + text};
}

LuxTtsError LuxTtsError::inputTooLong(const std::string& text) {
  return {Kind::inputTooLong, "LuxTTS input exceeds the fixed model shape bucket: " + text};
}

// Does not compare the two numbers itself, yet the message states that the first is below the
// second, so call it only in that case.
LuxTtsError LuxTtsError::degenerateDuration(std::int64_t featuresLength, std::int64_t tokensCount) {
  return {Kind::degenerateDuration,
          "LuxTTS duration estimate is degenerate: features length " + std::to_string(featuresLength) +
              " < " + "token count " + std::to_string(tokensCount) +
              " yields < 1 frame per token, which would collapse " +
              "every frame onto the pad slot (prompt too short or too many tokens)"};
}

// The stage goes into the message and, separately, into stage(), so callers need not parse the
// text.
LuxTtsError LuxTtsError::inferenceFailed(const std::string& stage, const std::string& underlying) {
  return {Kind::inferenceFailed, "LuxTTS inference failed at " + stage + ": " + underlying, stage};
}

LuxTtsError LuxTtsError::notInitialized() {
  return {Kind::notInitialized, "LuxTTS is not initialized. Call initialize() first."};
}

}  // namespace rivulet
