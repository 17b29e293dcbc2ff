/*
 * Builds each error kind through its own factory, which pairs the kind with its text. Kinds caused
 * by another exception also keep a pointer to it, so a caller can rethrow the cause as well as
 * print it.
 */
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrError.hpp"

#include "Rivulet/asr/ASRError.hpp"

namespace rivulet {

// The description goes to the base class and is fixed from then on; the pointer stays null for
// kinds without a cause.
SlidingWindowAsrError::SlidingWindowAsrError(Kind kind, const std::string& description,
                                             std::exception_ptr underlying)
    : Error(description), kind_(kind), underlying_(std::move(underlying)) {}

SlidingWindowAsrError SlidingWindowAsrError::streamAlreadyExists(AudioSource source) {
  return {Kind::streamAlreadyExists,
          std::string("A stream already exists for source: ") + audioSourceName(source)};
}

// The cause is described now, so its message becomes part of the text, and the pointer is stored
// beside it.
SlidingWindowAsrError SlidingWindowAsrError::audioBufferProcessingFailed(std::exception_ptr underlying) {
  return {Kind::audioBufferProcessingFailed, "Audio buffer processing failed: " + describeError(underlying),
          underlying};
}

SlidingWindowAsrError SlidingWindowAsrError::audioConversionFailed(std::exception_ptr underlying) {
  return {Kind::audioConversionFailed, "Audio conversion failed: " + describeError(underlying), underlying};
}

SlidingWindowAsrError SlidingWindowAsrError::modelProcessingFailed(std::exception_ptr underlying) {
  return {Kind::modelProcessingFailed, "Model processing failed: " + describeError(underlying), underlying};
}

// The message should name the setting and its value, as only a fixed prefix is added.
SlidingWindowAsrError SlidingWindowAsrError::invalidConfiguration(const std::string& message) {
  return {Kind::invalidConfiguration, "Invalid configuration: " + message};
}

SlidingWindowAsrError SlidingWindowAsrError::modelsNotLoaded() {
  return {Kind::modelsNotLoaded, "ASR models have not been loaded"};
}

SlidingWindowAsrError SlidingWindowAsrError::bufferOverflow() {
  return {Kind::bufferOverflow, "Audio buffer overflow occurred"};
}

// Tests for system alone, so a source added to the enum would read as "microphone" until it is
// handled here.
const char* audioSourceName(AudioSource source) {
  return source == AudioSource::system ? "system" : "microphone";
}

}  // namespace rivulet
