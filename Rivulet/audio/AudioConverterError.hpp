// The failures of AudioConverter, each with its message.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class AudioConverterError : public Error {
 public:
  enum class Code {
    conversionFailed,
    failedToCreateConverter,
    failedToCreateBuffer,
    failedToCreateSourceFormat,
    fileTooLong
  };

  // "Audio conversion failed: " and the underlying error's description, or "Unknown error".
  static AudioConverterError conversionFailed(std::optional<std::string> underlying);
  // "Failed to create audio converter"
  static AudioConverterError failedToCreateConverter();
  // "Failed to create conversion buffer"
  static AudioConverterError failedToCreateBuffer();
  // "Failed to create a source audio format description for CMSampleBuffer."
  static AudioConverterError failedToCreateSourceFormat();
  // "Audio file <file> is <seconds> s long, more than the <limit> s ..." naming the file, its
  // length (or "more than <limit> s" when only reading found it) and the limit.
  static AudioConverterError fileTooLong(const std::filesystem::path& file, std::optional<double> seconds,
                                         double limitSeconds);

  Code code() const noexcept { return code_; }

 private:
  AudioConverterError(Code code, const std::string& message) : Error(message), code_(code) {}
  Code code_;
};

}  // namespace rivulet
