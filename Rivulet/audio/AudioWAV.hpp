// Encodes mono float samples as a complete 16-bit PCM WAV file in memory: the canonical
// 44-byte RIFF/WAVE header (little-endian) followed by the samples. Stateless.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

// The input exceeds what the header's 32-bit fields can describe.
class AudioWAVError : public Error {
 public:
  using Error::Error;
};

namespace AudioWAV {

// With `normalize`, samples are first divided by the largest magnitude (when above 0).
// Each sample x becomes trunc(max(x, -1) × 32767) when x < 1, else 32767; a NaN sample
// becomes 0. Throws AudioWAVError when 36 + 2 × count or 2 × rate does not fit 32 bits,
// or the rate is negative or not finite.
std::vector<std::uint8_t> data(std::span<const float> samples, double sampleRate, bool normalize);

}  // namespace AudioWAV
}  // namespace rivulet
