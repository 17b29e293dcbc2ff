#include "Rivulet/audio/AudioConverterError.hpp"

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

}  // namespace rivulet
