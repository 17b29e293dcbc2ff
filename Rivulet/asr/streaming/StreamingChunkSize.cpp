/*
 * Turns a window size into the measures the recognizer needs. One table entry gives a window's
 * encoder-frame count and folder name; its lengths in samples, mel frames and milliseconds are
 * computed from that count, so they cannot drift apart.
 */
#include "Rivulet/asr/streaming/StreamingChunkSize.hpp"

namespace rivulet {
namespace {

// One encoder frame: 8 mel frames of 160 samples.
constexpr std::int64_t kEncoderFrameSamples = 1280;

struct Parameters {
  std::int64_t encoderFrames;
  const char* subdirectory;
};

Parameters parameters(StreamingChunkSize::Case value) {
  switch (value) {
    case StreamingChunkSize::ms160:
      return {2, "160ms"};
    case StreamingChunkSize::ms320:
      return {4, "320ms"};
    case StreamingChunkSize::ms1280:
      break;
  }
  // Placed after the switch so that a value outside the enumerators still gets a result.
  return {16, "1280ms"};
}

}  // namespace

std::int64_t StreamingChunkSize::chunkSamples() const {
  return parameters(value).encoderFrames * kEncoderFrameSamples;
}
// For ms320 this is 4 × 1280 - 1280 = 3840 samples.
std::int64_t StreamingChunkSize::firstChunkSamples() const { return chunkSamples() - kEncoderFrameSamples; }
std::int64_t StreamingChunkSize::melFrames() const { return chunkSamples() / 160; }
// 16 samples make a millisecond at 16 kHz: 5120 / 16 = 320.
std::int64_t StreamingChunkSize::durationMs() const { return chunkSamples() / 16; }
std::int64_t StreamingChunkSize::validOutputLen() const { return parameters(value).encoderFrames; }
std::int64_t StreamingChunkSize::preCacheSize() const { return 9; }
std::int64_t StreamingChunkSize::shiftSamples() const { return chunkSamples(); }
std::string StreamingChunkSize::modelSubdirectory() const { return parameters(value).subdirectory; }
std::int64_t StreamingChunkSize::frameDurationMs() const { return kEncoderFrameSamples / 16; }

}  // namespace rivulet
