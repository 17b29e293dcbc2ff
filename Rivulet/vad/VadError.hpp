// The voice-activity detectors' failures: a closed set of kinds with fixed English messages.
// Immutable; safe to copy across threads.
#pragma once

#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class VadError : public rivulet::Error {
 public:
  enum class Kind {
    modelProcessingFailed,  // "Model processing failed: <payload>"
    notInitialized,         // "VAD system not initialized"
    modelLoadingFailed,     // "Failed to load VAD model"
    modelNotFound,          // "VAD model not found: <payload>" (which model, where)
  };

  static VadError modelProcessingFailed(const std::string& payload);
  static VadError notInitialized();
  static VadError modelLoadingFailed();
  static VadError modelNotFound(const std::string& payload);

  Kind kind() const noexcept { return kind_; }
  // The payload of modelProcessingFailed and modelNotFound (empty otherwise).
  const std::string& payload() const noexcept { return payload_; }

 private:
  VadError(Kind kind, const std::string& description, std::string payload = {});

  Kind kind_;
  std::string payload_;
};

}  // namespace rivulet
