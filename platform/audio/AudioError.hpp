// The error of the audio layer: a kind and a message naming the file or the formats.
#pragma once

#include <string>

#include "platform/core/Error.hpp"

namespace platform {

class AudioError : public Error {
 public:
  enum class Kind {
    invalidFormat,          // a format no buffer or converter can hold
    openFailed,             // the file cannot be opened or is not audio
    unsupportedRate,        // the file's header gives a sample rate no audio uses
    readFailed,             // decoding failed part-way
    writeFailed,            // the file cannot be written
    unsupportedConversion,  // no conversion between the two formats
    conversionFailed,       // the resampler reported an error
  };

  AudioError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

}  // namespace platform
