/*
 * Builds the engine's errors: every factory hands the constructor its kind, an English message
 * with the given text set into it, and the bare text again as payload, so a handler can read the
 * detail without parsing the message.
 */
#include "Rivulet/tts/reridavor/ReridaVORError.hpp"

namespace rivulet {

ReridaVORError::ReridaVORError(Kind kind, const std::string& message, std::string payload)
    : rivulet::Error(message), kind_(kind), payload_(std::move(payload)) {}

ReridaVORError ReridaVORError::downloadFailed(const std::string& text) {
  return {Kind::downloadFailed, "Download failed: " + text, text};
}

ReridaVORError ReridaVORError::corruptedModel(const std::string& text) {
  return {Kind::corruptedModel, "Model " + text + " is corrupted", text};
}

ReridaVORError ReridaVORError::modelNotFound(const std::string& text) {
  return {Kind::modelNotFound, "Model " + text + " not found", text};
}

ReridaVORError ReridaVORError::processingFailed(const std::string& text) {
  return {Kind::processingFailed, "Processing failed: " + text, text};
}

}  // namespace rivulet
