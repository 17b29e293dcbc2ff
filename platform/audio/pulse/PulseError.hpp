// The error of the sound-server layer: what went wrong and the server's own words.
#pragma once

#include <string>

#include "platform/core/Error.hpp"

namespace platform::pulse {

class PulseError : public Error {
 public:
  enum class Kind {
    noServer,      // no sound server answered
    noSuchSource,  // the source is missing, or is a monitor of an output
    streamFailed,  // the server refused or ended the record stream
  };

  PulseError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

}  // namespace platform::pulse
