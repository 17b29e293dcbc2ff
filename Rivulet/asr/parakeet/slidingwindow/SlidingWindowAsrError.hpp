// The errors of the sliding-window streaming recognizer and of the session that shares
// models between several of them: a closed set of kinds, each with its fixed English
// description (`what()`, also `errorDescription()`). Immutable; safe to copy across threads.
#pragma once

#include <exception>
#include <string>

#include "Rivulet/audio/AudioSource.hpp"
#include "Rivulet/core/Error.hpp"

namespace rivulet {

class SlidingWindowAsrError : public rivulet::Error {
 public:
  enum class Kind {
    streamAlreadyExists,          // "A stream already exists for source: <source>"
    audioBufferProcessingFailed,  // "Audio buffer processing failed: <underlying>"
    audioConversionFailed,        // "Audio conversion failed: <underlying>"
    modelProcessingFailed,        // "Model processing failed: <underlying>"
    invalidConfiguration,         // "Invalid configuration: <message>"
    modelsNotLoaded,              // "ASR models have not been loaded"
    bufferOverflow,               // "Audio buffer overflow occurred"
  };

  static SlidingWindowAsrError streamAlreadyExists(AudioSource source);
  static SlidingWindowAsrError audioBufferProcessingFailed(std::exception_ptr underlying);
  static SlidingWindowAsrError audioConversionFailed(std::exception_ptr underlying);
  static SlidingWindowAsrError modelProcessingFailed(std::exception_ptr underlying);
  static SlidingWindowAsrError invalidConfiguration(const std::string& message);
  static SlidingWindowAsrError modelsNotLoaded();
  static SlidingWindowAsrError bufferOverflow();

  Kind kind() const noexcept { return kind_; }
  // The wrapped error of the kinds that carry one (null otherwise).
  std::exception_ptr underlying() const noexcept { return underlying_; }
  std::string errorDescription() const { return what(); }

 private:
  SlidingWindowAsrError(Kind kind, const std::string& description, std::exception_ptr underlying = nullptr);

  Kind kind_;
  std::exception_ptr underlying_;
};

// "microphone" or "system".
const char* audioSourceName(AudioSource source);

}  // namespace rivulet
