// The errors of the speech recognizers: a closed set of kinds, each with its fixed English
// message (`what()`, also `errorDescription()`). Immutable; safe to copy across threads.
#pragma once

#include <exception>
#include <filesystem>
#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class ASRError : public rivulet::Error {
 public:
  enum class Kind {
    processingFailed,            // "ASR processing failed: <message>"
    unsupportedPlatform,         // "<message>"
    streamingConversionFailed,   // "Streaming audio conversion failed: <underlying>"
    fileAccessFailed,            // "Failed to access audio file at <path>: <underlying>"
    encoderInstantiationFailed,  // "Encoder model failed to instantiate: <message>"
    notInitialized,
    invalidAudioData,
    modelLoadFailed,
    modelCompilationFailed,
  };

  static ASRError processingFailed(const std::string& message);
  static ASRError unsupportedPlatform(const std::string& message);
  static ASRError streamingConversionFailed(std::exception_ptr underlying);
  static ASRError fileAccessFailed(const std::filesystem::path& file, std::exception_ptr underlying);
  static ASRError encoderInstantiationFailed(const std::string& message);
  static ASRError notInitialized();
  static ASRError invalidAudioData();
  static ASRError modelLoadFailed();
  static ASRError modelCompilationFailed();

  Kind kind() const noexcept { return kind_; }
  // The message payload of the kinds that carry one (empty otherwise).
  const std::string& message() const noexcept { return message_; }
  // The wrapped error of the kinds that carry one (null otherwise).
  std::exception_ptr underlying() const noexcept { return underlying_; }
  std::string errorDescription() const { return what(); }

 private:
  ASRError(Kind kind, const std::string& description, std::string message = {},
           std::exception_ptr underlying = nullptr);

  Kind kind_;
  std::string message_;
  std::exception_ptr underlying_;
};

// The description of any error held by `error`: `what()` of a standard exception, a fixed
// text otherwise.
std::string describeError(std::exception_ptr error);

}  // namespace rivulet
