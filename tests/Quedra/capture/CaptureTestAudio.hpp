// Test audio for the capture suite: tones in any PCM layout and a WAV reader that walks
// the file's chunks itself, so the tests check the bytes on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/audio/PcmBuffer.hpp"

namespace quedra::testing_audio {

// `frames` frames of a sine (the same on every channel) in `format`, starting at frame
// `offset` of the tone.
platform::PcmBuffer sine(const platform::AudioFormat& format, std::size_t frames, double frequency,
                         double amplitude, std::size_t offset = 0);

// `seconds` of a sine cut into buffers of `chunk` frames (the last one shorter).
std::vector<platform::PcmBuffer> sineChunks(const platform::AudioFormat& format, double seconds,
                                            double frequency, double amplitude, std::size_t chunk = 1024);

struct Wav {
  int formatTag = 0;
  int channels = 0;
  int sampleRate = 0;
  int byteRate = 0;
  int blockAlign = 0;
  int bitsPerSample = 0;
  std::vector<std::int16_t> samples;  // the "data" chunk

  // The largest magnitude as a fraction of full scale.
  double peak() const;
};

// Reads a RIFF/WAVE file; fails the current test (and returns what it has) when the
// file is not one.
Wav readWav(const std::filesystem::path& path);

}  // namespace quedra::testing_audio
