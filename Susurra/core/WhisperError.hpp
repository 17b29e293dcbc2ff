// The Whisper package's error: one case of a closed set, each carrying its English message.
// Immutable; may be copied between threads.
#pragma once

#include <string>

#include "Susurra/core/Error.hpp"

namespace susurra {

class WhisperError : public Error {
 public:
  enum class Code {
    tokenizerUnavailable,
    modelsUnavailable,
    audioProcessingFailed,
    decodingLogitsFailed,
    segmentingFailed,
    loadAudioFailed,
    prepareDecoderInputsFailed,
    transcriptionFailed,
    decodingFailed,
    microphoneUnavailable,
    initializationError,
  };

  WhisperError(Code code, std::string message);

  static WhisperError tokenizerUnavailable(std::string m = "Tokenizer is unavailable") {
    return {Code::tokenizerUnavailable, std::move(m)};
  }
  static WhisperError modelsUnavailable(std::string m = "Models are unavailable") {
    return {Code::modelsUnavailable, std::move(m)};
  }
  static WhisperError audioProcessingFailed(std::string m) {
    return {Code::audioProcessingFailed, std::move(m)};
  }
  static WhisperError decodingLogitsFailed(std::string m) {
    return {Code::decodingLogitsFailed, std::move(m)};
  }
  static WhisperError segmentingFailed(std::string m) { return {Code::segmentingFailed, std::move(m)}; }
  static WhisperError loadAudioFailed(std::string m) { return {Code::loadAudioFailed, std::move(m)}; }
  static WhisperError prepareDecoderInputsFailed(std::string m) {
    return {Code::prepareDecoderInputsFailed, std::move(m)};
  }
  static WhisperError transcriptionFailed(std::string m) { return {Code::transcriptionFailed, std::move(m)}; }
  static WhisperError decodingFailed(std::string m) { return {Code::decodingFailed, std::move(m)}; }
  static WhisperError microphoneUnavailable(std::string m) {
    return {Code::microphoneUnavailable, std::move(m)};
  }
  static WhisperError initializationError(std::string m) { return {Code::initializationError, std::move(m)}; }

  Code code() const noexcept { return code_; }
  const std::string& message() const noexcept { return message_; }

  // The message, without the case name; reading it logs the message once at error level.
  std::string errorDescription() const;

  // Same case and canonically equivalent messages.
  bool operator==(const WhisperError& other) const;

 private:
  Code code_;
  std::string message_;
};

}  // namespace susurra
