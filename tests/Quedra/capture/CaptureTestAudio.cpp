/*
 * Builds sine buffers as float or 16-bit samples, interleaved or planar, and takes WAV files apart
 * from their raw bytes. sineChunks calls sine with a running offset, so its pieces join into one
 * unbroken tone. readWav gathers the format fields and samples chunk by chunk, and reports a
 * malformed file as a failure of the running test.
 */
#include "tests/Quedra/capture/CaptureTestAudio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "tests/support/TemporaryDirectory.hpp"

namespace quedra::testing_audio {

using platform::PcmBuffer;
using platform::SampleFormat;

// The phase comes from frame + offset, so a buffer made with offset 1024 carries on exactly where
// one of 1024 frames ended.
PcmBuffer sine(const platform::AudioFormat& format, std::size_t frames, double frequency, double amplitude,
               std::size_t offset) {
  PcmBuffer buffer(format, frames);
  const int channels = format.channelCount;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const double value = amplitude * std::sin(2 * std::numbers::pi * frequency *
                                              static_cast<double>(frame + offset) / format.sampleRate);
    for (int channel = 0; channel < channels; ++channel) {
      // Interleaved channels share block 0: in stereo, frame 3 of channel 1 is at index 3 * 2 + 1
      // = 7. Planar channels each have a block of their own, indexed by frame.
      const int block = format.interleaved ? 0 : channel;
      const std::size_t at = format.interleaved ? frame * channels + channel : frame;
      if (format.sampleFormat == SampleFormat::float32) {
        buffer.mutableFloatSamples(block)[at] = static_cast<float>(value);
      } else {
        // Scaling by 32767 keeps an amplitude of 1 within int16, where 32768 would not fit.
        buffer.mutableInt16Samples(block)[at] = static_cast<std::int16_t>(std::lround(value * 32767));
      }
    }
  }
  buffer.setFrameLength(frames);
  return buffer;
}

std::vector<PcmBuffer> sineChunks(const platform::AudioFormat& format, double seconds, double frequency,
                                  double amplitude, std::size_t chunk) {
  const auto total = static_cast<std::size_t>(std::lround(seconds * format.sampleRate));
  std::vector<PcmBuffer> chunks;
  // Half a second at 44100 Hz in chunks of 20000 gives buffers of 20000 and 2050 frames. The chunk
  // must not be zero, or the loop would never advance.
  for (std::size_t at = 0; at < total; at += chunk) {
    chunks.push_back(sine(format, std::min(chunk, total - at), frequency, amplitude, at));
  }
  return chunks;
}

double Wav::peak() const {
  int largest = 0;
  // Worked out as int, so -32768 counts as 32768 and gives a peak of exactly 1.0. No samples give
  // 0.
  for (const auto sample : samples) largest = std::max(largest, std::abs(static_cast<int>(sample)));
  return largest / 32768.0;
}

namespace {

// Puts the lowest byte first: 80 3E 00 00 becomes 0x3E80, or 16000. Without the unsigned char
// cast, bytes from 0x80 up could be sign-extended and spoil the higher bits.
std::uint32_t little32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

int little16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

}  // namespace

Wav readWav(const std::filesystem::path& path) {
  const std::string bytes = testing_support::readFile(path);
  Wav wav;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    ADD_FAILURE() << path << " is not a RIFF/WAVE file";
    return wav;
  }
  // Other chunks may come before "data": walk them instead of assuming a 44-byte header.
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const std::size_t length = little32(bytes, at + 4);
    const std::size_t body = at + 8;
    // Checked before the body is used, so the copy of the data chunk stays inside the string.
    if (body + length > bytes.size()) {
      ADD_FAILURE() << path << ": chunk " << id << " runs past the end";
      break;
    }
    if (id == "fmt ") {
      wav.formatTag = little16(bytes, body);
      wav.channels = little16(bytes, body + 2);
      wav.sampleRate = static_cast<int>(little32(bytes, body + 4));
      wav.byteRate = static_cast<int>(little32(bytes, body + 8));
      wav.blockAlign = little16(bytes, body + 12);
      wav.bitsPerSample = little16(bytes, body + 14);
    } else if (id == "data") {
      // An odd last byte is dropped. The bytes are copied as they stand, which gives the right
      // values on a little-endian host.
      wav.samples.resize(length / 2);
      std::memcpy(wav.samples.data(), bytes.data() + body, wav.samples.size() * 2);
    }
    // RIFF pads chunks to an even length, so a 5-byte body takes up 6 bytes and the next header
    // follows the pad.
    at = body + length + (length % 2);
  }
  return wav;
}

}  // namespace quedra::testing_audio
