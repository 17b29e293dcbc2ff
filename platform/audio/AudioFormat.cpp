/*
 * Checks a PCM format's limits and renders it as text for error messages.
 */
#include "platform/audio/AudioFormat.hpp"

#include <cmath>
#include <cstdio>

namespace platform {

bool AudioFormat::isValid() const {
  // The finite check is needed because infinity would pass the test for a positive rate.
  return std::isfinite(sampleRate) && sampleRate > 0 && channelCount >= 1 && channelCount <= 64;
}

std::string AudioFormat::description() const {
  char text[96];
  std::snprintf(text, sizeof text, "%d ch, %g Hz, %s, %s", channelCount, sampleRate,
                sampleFormat == SampleFormat::float32 ? "Float32" : "Int16",
                interleaved ? "interleaved" : "deinterleaved");
  return text;
}

}  // namespace platform
