/*
 * Builds each recognizer error through a named factory that fixes its kind and wording. The
 * private constructor hands the full sentence to the base class for what() and keeps the bare
 * message or the wrapped exception beside it. Factories that wrap another exception get its text
 * from describeError.
 */
#include "Rivulet/asr/ASRError.hpp"

namespace rivulet {

ASRError::ASRError(Kind kind, const std::string& description, std::string message,
                   std::exception_ptr underlying)
    : rivulet::Error(description),
      kind_(kind),
      message_(std::move(message)),
      underlying_(std::move(underlying)) {}

ASRError ASRError::processingFailed(const std::string& message) {
  // The text goes in twice: prefixed for what(), bare for message().
  return ASRError(Kind::processingFailed, "ASR processing failed: " + message, message);
}

ASRError ASRError::unsupportedPlatform(const std::string& message) {
  return ASRError(Kind::unsupportedPlatform, message, message);
}

ASRError ASRError::streamingConversionFailed(std::exception_ptr underlying) {
  // The message payload stays empty here, as the cause's text is already in the description and
  // the exception itself is kept for underlying().
  return ASRError(Kind::streamingConversionFailed,
                  "Streaming audio conversion failed: " + describeError(underlying), {}, underlying);
}

ASRError ASRError::fileAccessFailed(const std::filesystem::path& file, std::exception_ptr underlying) {
  return ASRError(Kind::fileAccessFailed,
                  "Failed to access audio file at " + file.string() + ": " + describeError(underlying), {},
                  underlying);
}

ASRError ASRError::encoderInstantiationFailed(const std::string& message) {
  return ASRError(Kind::encoderInstantiationFailed, "Encoder model failed to instantiate: " + message,
                  message);
}

ASRError ASRError::notInitialized() {
  return ASRError(Kind::notInitialized, "AsrManager not initialized. Call loadModels() first.");
}

ASRError ASRError::invalidAudioData() {
  return ASRError(Kind::invalidAudioData,
                  "Invalid audio data provided. Must be at least 300ms of 16kHz audio.");
}

ASRError ASRError::modelLoadFailed() {
  return ASRError(Kind::modelLoadFailed, "Failed to load Parakeet models.");
}

ASRError ASRError::modelCompilationFailed() {
  return ASRError(Kind::modelCompilationFailed, "Model compilation failed after recovery attempts.");
}

std::string describeError(std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined behaviour, so null is answered first.
  if (!error) return "unknown error";
  try {
    // An exception_ptr can't be inspected directly; rethrowing lets the handlers sort it by type.
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return caught.what();
  } catch (...) {
    // Reached by a thrown value outside std::exception, such as an int.
    return "unknown error";
  }
}

}  // namespace rivulet
