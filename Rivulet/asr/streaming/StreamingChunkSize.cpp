#include "Rivulet/asr/streaming/StreamingChunkSize.hpp"

#include <cmath>

namespace rivulet {
namespace {

struct Parameters {
  std::int64_t chunkSamples, melFrames, durationMs, validOutputLen, preCacheSize, shiftSamples;
  const char* subdirectory;
};

Parameters parameters(StreamingChunkSize::Case value) {
  switch (value) {
    case StreamingChunkSize::ms160:
      return {2560, 17, 160, 2, 16, 1280, "160ms"};
    case StreamingChunkSize::ms320:
      return {10080, 64, 630, 4, 9, 5120, "320ms"};
    case StreamingChunkSize::ms1280:
      break;
  }
  return {20480, 129, 1280, 16, 16, 20480, "1280ms"};
}

}  // namespace

std::int64_t StreamingChunkSize::chunkSamples() const { return parameters(value).chunkSamples; }
std::int64_t StreamingChunkSize::melFrames() const { return parameters(value).melFrames; }
std::int64_t StreamingChunkSize::durationMs() const { return parameters(value).durationMs; }
std::int64_t StreamingChunkSize::validOutputLen() const { return parameters(value).validOutputLen; }
std::int64_t StreamingChunkSize::preCacheSize() const { return parameters(value).preCacheSize; }
std::int64_t StreamingChunkSize::shiftSamples() const { return parameters(value).shiftSamples; }
std::string StreamingChunkSize::modelSubdirectory() const { return parameters(value).subdirectory; }

std::int64_t StreamingChunkSize::frameDurationMs() const {
  const float ms =
      static_cast<float>(shiftSamples()) * 1000.0f / static_cast<float>(validOutputLen() * 16000);
  return static_cast<std::int64_t>(std::round(ms));
}

}  // namespace rivulet
