/*
 * Builds the errors of the StyleTTS2 engine, one factory per kind. Each factory writes the
 * finished message and hands it with its kind to the private constructor, which passes both to the
 * base class. A token count or a stage is also stored apart from the message, so a handler can
 * read it without parsing text.
 */
#include "Rivulet/tts/common/StyleTTS2Error.hpp"

namespace rivulet {

namespace {
// The largest token-axis bucket of the StyleTTS2 models.
constexpr int kLargestBucket = 256;
}  // namespace

// The factories return braced lists, which compiles only while this constructor is not explicit.
// Those that give no count or stage get 0 and an empty string from the defaults.
StyleTTS2Error::StyleTTS2Error(Kind kind, const std::string& message, int tokenCount, std::string stage)
    : EngineError(kind, message), tokenCount_(tokenCount), stage_(std::move(stage)) {}

StyleTTS2Error StyleTTS2Error::modelFileNotFound(const std::string& name) {
  return {Kind::modelFileNotFound, "StyleTTS2 model file not found: " + name};
}

StyleTTS2Error StyleTTS2Error::corruptedModel(const std::string& name, const std::string& underlying) {
  return {Kind::corruptedModel, "StyleTTS2 model appears corrupted: " + name + " (" + underlying + ")"};
}

StyleTTS2Error StyleTTS2Error::downloadFailed(const std::string& text) {
  return {Kind::downloadFailed, "StyleTTS2 download failed: " + text};
}

StyleTTS2Error StyleTTS2Error::unsupportedReferenceAudio(const std::string& text) {
  return {Kind::unsupportedReferenceAudio, "StyleTTS2 reference audio could not be loaded: " + text};
}

// The limit comes from the caller and appears only in the message, while tokenCount() keeps the
// count. With 300 and 256 it reads "Text produced 300 tokens; StyleTTS2 max bucket holds 256."
StyleTTS2Error StyleTTS2Error::textTooLong(int tokenCount, int maxLength) {
  return {Kind::textTooLong,
          "Text produced " + std::to_string(tokenCount) + " tokens; StyleTTS2 max bucket holds " +
              std::to_string(maxLength) + ".",
          tokenCount};
}

// Unlike textTooLong, the limit named here is the constant above, so the two must agree if the
// buckets change.
StyleTTS2Error StyleTTS2Error::noBucketAvailable(int tokenCount) {
  return {Kind::noBucketAvailable,
          "No StyleTTS2 token-axis bucket fits " + std::to_string(tokenCount) +
              " tokens (max bucket = " + std::to_string(kLargestBucket) + ").",
          tokenCount};
}

StyleTTS2Error StyleTTS2Error::phonemizationFailed(const std::string& text) {
  return {Kind::phonemizationFailed, "StyleTTS2 phonemization failed: " + text};
}

// The 0 fills the token count position so that the stage reaches the fourth parameter.
StyleTTS2Error StyleTTS2Error::inferenceFailed(const std::string& stage, const std::string& underlying) {
  return {Kind::inferenceFailed, "StyleTTS2 " + stage + " inference failed: " + underlying, 0, stage};
}

StyleTTS2Error StyleTTS2Error::invalidTensorShape(const std::string& stage, const std::string& expected,
                                                  const std::string& got) {
  return {Kind::invalidTensorShape,
          "StyleTTS2 " + stage + " tensor shape mismatch: expected " + expected + ", got " + got, 0, stage};
}

StyleTTS2Error StyleTTS2Error::notInitialized() {
  return {Kind::notInitialized, "StyleTTS2 manager has not been initialized. Call initialize() first."};
}

}  // namespace rivulet
