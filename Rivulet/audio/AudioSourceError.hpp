// The failure of building a sample source: "Processing failed: " and what went wrong.
#pragma once

#include <cstddef>
#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class AudioSourceError : public Error {
 public:
  static AudioSourceError processingFailed(const std::string& message) { return AudioSourceError(message); }
  // "Failed to allocate input buffer (16384 frames)"; `label` is lower-cased.
  static AudioSourceError failedToAllocateBuffer(const std::string& label, std::size_t requestedFrames);

  // The message without the "Processing failed: " prefix.
  const std::string& message() const { return message_; }

 private:
  explicit AudioSourceError(const std::string& message)
      : Error("Processing failed: " + message), message_(message) {}
  std::string message_;
};

}  // namespace rivulet
