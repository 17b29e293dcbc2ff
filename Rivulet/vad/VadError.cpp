/*
 * Gives each failure kind a factory that fixes its message text, the constructor being private;
 * where there is a payload, it goes in twice, inside the message and on its own, so handlers can
 * read it without parsing.
 */
#include "Rivulet/vad/VadError.hpp"

#include <utility>

namespace rivulet {

VadError::VadError(Kind kind, const std::string& description, std::string payload)
    : rivulet::Error(description), kind_(kind), payload_(std::move(payload)) {}

VadError VadError::modelProcessingFailed(const std::string& payload) {
  return VadError(Kind::modelProcessingFailed, "Model processing failed: " + payload, payload);
}

VadError VadError::notInitialized() { return VadError(Kind::notInitialized, "VAD system not initialized"); }

VadError VadError::modelLoadingFailed() {
  return VadError(Kind::modelLoadingFailed, "Failed to load VAD model");
}

VadError VadError::modelNotFound(const std::string& payload) {
  return VadError(Kind::modelNotFound, "VAD model not found: " + payload, payload);
}

}  // namespace rivulet
