/*
 * Sets the caller's text into a fixed English sentence for each kind and also keeps that text
 * alone as the payload. For example, modelNotFound("kokoro") reads "Model kokoro not found" and
 * carries "kokoro", so a handler need not parse the message.
 */
#include "Rivulet/tts/common/TTSError.hpp"

namespace rivulet {

TTSError::TTSError(Kind kind, const std::string& description, std::string payload)
    : rivulet::Error(description), kind_(kind), payload_(std::move(payload)) {}

TTSError TTSError::downloadFailed(const std::string& message) {
  return TTSError(Kind::downloadFailed, "Download failed: " + message, message);
}

TTSError TTSError::corruptedModel(const std::string& name) {
  return TTSError(Kind::corruptedModel, "Model " + name + " is corrupted", name);
}

TTSError TTSError::modelNotFound(const std::string& name) {
  return TTSError(Kind::modelNotFound, "Model " + name + " not found", name);
}

TTSError TTSError::processingFailed(const std::string& message) {
  return TTSError(Kind::processingFailed, "Processing failed: " + message, message);
}

}  // namespace rivulet
