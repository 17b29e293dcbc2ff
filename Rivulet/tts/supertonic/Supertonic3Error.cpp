/*
 * Builds the engine's exceptions. Each factory joins its arguments into one English message, pairs
 * it with the kind of the same name and goes through the private constructor; the caller writes
 * the throw. Three factories also hand over a stage or component name, and the rest leave it
 * empty.
 */
#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"

#include "Rivulet/tts/supertonic/Supertonic3Constants.hpp"

namespace rivulet {

Supertonic3Error::Supertonic3Error(Kind kind, const std::string& message, std::string stage)
    : EngineError(kind, message), stage_(std::move(stage)) {}

// The separator goes before every number but the first, so {8} gives "[8]" and an empty shape
// "[]".
std::string Supertonic3Error::formatShape(const std::vector<std::int64_t>& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(shape[i]);
  }
  return text + "]";
}

Supertonic3Error Supertonic3Error::modelFileNotFound(const std::string& name) {
  return {Kind::modelFileNotFound, "Supertonic3 model file not found: " + name};
}

Supertonic3Error Supertonic3Error::corruptedModel(const std::string& name, const std::string& underlying) {
  return {Kind::corruptedModel, "Supertonic3 model appears corrupted: " + name + " (" + underlying + ")"};
}

Supertonic3Error Supertonic3Error::downloadFailed(const std::string& text) {
  return {Kind::downloadFailed, "Supertonic3 download failed: " + text};
}

// The list comes from the constant array on each call, so a code added there shows up in the
// message without an edit here.
Supertonic3Error Supertonic3Error::unsupportedLanguage(const std::string& code) {
  std::string available;
  for (std::string_view language : Supertonic3Constants::availableLanguages) {
    // The still empty string marks the first item; this works because no listed code is empty.
    if (!available.empty()) available += ", ";
    available += language;
  }
  return {Kind::unsupportedLanguage,
          "Supertonic3 unsupported language '" + code + "'. Available: " + available};
}

Supertonic3Error Supertonic3Error::voiceStyleLoadFailed(const std::string& path,
                                                        const std::string& underlying) {
  return {Kind::voiceStyleLoadFailed, "Supertonic3 voice style load failed at " + path + ": " + underlying};
}

// The component is used twice: inside the message and as stage(), so a handler can tell which part
// was wrong without parsing text.
Supertonic3Error Supertonic3Error::voiceStyleShapeMismatch(const std::string& component,
                                                           const std::vector<std::int64_t>& expected,
                                                           const std::vector<std::int64_t>& got) {
  return {Kind::voiceStyleShapeMismatch,
          "Supertonic3 voice style " + component + " shape mismatch: expected " + formatShape(expected) +
              ", got " + formatShape(got),
          component};
}

Supertonic3Error Supertonic3Error::unicodeIndexerLoadFailed(const std::string& text) {
  return {Kind::unicodeIndexerLoadFailed, "Supertonic3 unicode_indexer.json load failed: " + text};
}

Supertonic3Error Supertonic3Error::configLoadFailed(const std::string& text) {
  return {Kind::configLoadFailed, "Supertonic3 tts.json load failed: " + text};
}

// The manager passes the length of the processed text and textTFixed here, not the chunker's
// limits of 70 or 57: a length of 131 reads "has 131 chars; max chunk length is 128."
Supertonic3Error Supertonic3Error::textTooLong(std::int64_t charCount, std::int64_t maxLength) {
  return {Kind::textTooLong, "Supertonic3 input chunk has " + std::to_string(charCount) +
                                 " chars; max chunk length is " + std::to_string(maxLength) + "."};
}

// The stage need not be a model that ran: the manager also uses this for a negative step count
// ("vector_estimator") and an unusable pause ("silence").
Supertonic3Error Supertonic3Error::inferenceFailed(const std::string& stage, const std::string& underlying) {
  return {Kind::inferenceFailed, "Supertonic3 " + stage + " inference failed: " + underlying, stage};
}

Supertonic3Error Supertonic3Error::invalidTensorShape(const std::string& stage, const std::string& expected,
                                                      const std::string& got) {
  return {Kind::invalidTensorShape,
          "Supertonic3 " + stage + " tensor shape mismatch: expected " + expected + ", got " + got, stage};
}

Supertonic3Error Supertonic3Error::notInitialized() {
  return {Kind::notInitialized, "Supertonic3 manager has not been initialized. Call initialize() first."};
}

Supertonic3Error Supertonic3Error::emptyText() {
  return {Kind::emptyText, "Supertonic3 received empty text after normalization."};
}

}  // namespace rivulet
