/*
 * Pairs each kind of conversion failure with a fixed code and a finished message, so a caller can
 * branch on the code and log the text as it stands.
 */
#include "Rivulet/audio/AudioConverterError.hpp"

#include <cmath>

namespace rivulet {

AudioConverterError AudioConverterError::conversionFailed(std::optional<std::string> underlying) {
  return {Code::conversionFailed, "Audio conversion failed: " + underlying.value_or("Unknown error")};
}

AudioConverterError AudioConverterError::failedToCreateConverter() {
  return {Code::failedToCreateConverter, "Failed to create audio converter"};
}

AudioConverterError AudioConverterError::failedToCreateBuffer() {
  return {Code::failedToCreateBuffer, "Failed to create conversion buffer"};
}

AudioConverterError AudioConverterError::failedToCreateSourceFormat() {
  return {Code::failedToCreateSourceFormat,
          "Failed to create a source audio format description for CMSampleBuffer."};
}

AudioConverterError AudioConverterError::fileTooLong(const std::filesystem::path& file,
                                                     std::optional<double> seconds, double limitSeconds) {
  // Rounds up, so that a file just over the limit does not read as equal to it: 10800.2 s against
  // a limit of 10800 s is reported as 10801 s.
  const auto whole = [](double value) { return std::to_string(static_cast<long long>(std::ceil(value))); };
  // With no known length, only the limit can be quoted: "longer than 10800 s".
  const std::string length =
      seconds ? whole(*seconds) + " s long" : "longer than " + whole(limitSeconds) + " s";
  return {Code::fileTooLong, "Audio file " + file.string() + " is " + length + ", more than the " +
                                 whole(limitSeconds) + " s that can be converted whole in memory"};
}

}  // namespace rivulet
