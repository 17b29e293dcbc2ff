/*
 * Checks that the sizes fit the header, finds the peak if asked to, then writes header and samples
 * front to back into a buffer of the exact final size.
 */
#include "Rivulet/audio/AudioWAV.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rivulet::AudioWAV {
namespace {

// Writes into a buffer sized up front, front to back.
struct ByteWriter {
  // Moves forward with every byte and is not bounds-checked, so the buffer must have room for
  // everything written.
  std::uint8_t* at;
  // The array type admits a four-character literal with its terminator, which is not written.
  void tag(const char (&text)[5]) {
    for (int i = 0; i < 4; ++i) *at++ = static_cast<std::uint8_t>(text[i]);
  }
  // Lowest byte first: 44100 (0xAC44) in two bytes becomes 44 AC.
  void littleEndian(std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *at++ = static_cast<std::uint8_t>(value >> (8 * i));
  }
};

// Scaling by 32767 on both sides keeps the range symmetric: -1 gives -32767, and 0.5 gives 16383
// after truncation.
std::int16_t quantize(float x) {
  if (std::isnan(x)) return 0;  // never full scale for a sample that carries no value
  if (x >= 1.0f) return 32767;
  return static_cast<std::int16_t>(std::max(x, -1.0f) * 32767.0f);
}

}  // namespace

std::vector<std::uint8_t> data(std::span<const float> samples, double sampleRate, bool normalize) {
  constexpr double kLimit = std::numeric_limits<std::uint32_t>::max();
  const double dataBytes = 2.0 * static_cast<double>(samples.size());
  // Worked out in double, so the sums cannot wrap before they are compared; the largest count that
  // passes is 2147483629.
  if (36 + dataBytes > kLimit || !std::isfinite(sampleRate) || sampleRate < 0 || 2 * sampleRate > kLimit) {
    throw AudioWAVError("WAV encoding: " + std::to_string(samples.size()) + " samples at " +
                        std::to_string(sampleRate) + " Hz exceed the format's limits");
  }
  float peak = 0;  // 0 leaves the samples as they are
  if (normalize) {
    for (const float x : samples) {
      if (!std::isnan(x)) peak = std::max(peak, std::abs(x));
    }
  }

  const auto dataSize = static_cast<std::uint32_t>(dataBytes);
  std::vector<std::uint8_t> out(44 + static_cast<std::size_t>(dataSize));
  ByteWriter writer{out.data()};
  writer.tag("RIFF");
  // The RIFF size leaves out the tag and the size field itself, 8 of the 44 header bytes.
  writer.littleEndian(36 + dataSize, 4);
  writer.tag("WAVE");
  writer.tag("fmt ");
  writer.littleEndian(16, 4);
  writer.littleEndian(1, 2);  // integer PCM
  writer.littleEndian(1, 2);  // mono
  writer.littleEndian(static_cast<std::uint32_t>(sampleRate), 4);
  writer.littleEndian(static_cast<std::uint32_t>(2 * sampleRate), 4);
  writer.littleEndian(2, 2);   // block align
  writer.littleEndian(16, 2);  // bits per sample
  writer.tag("data");
  writer.littleEndian(dataSize, 4);
  for (const float x : samples)
    writer.littleEndian(static_cast<std::uint16_t>(quantize(peak > 0 ? x / peak : x)), 2);
  return out;
}

}  // namespace rivulet::AudioWAV
