// Audio for tests: tones, files written through the audio layer, damaged files, and a
// capture of what the process writes to standard error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/AudioFileWriter.hpp"
#include "platform/audio/PcmBuffer.hpp"

namespace testing_support {

// `frames` samples of a sine at `frequency` Hz and `amplitude`.
std::vector<float> tone(double frequency, double sampleRate, std::size_t frames, float amplitude = 0.5f);

// An interleaved float buffer whose channel c carries the tone scaled by 1 / (c + 1).
platform::PcmBuffer toneBuffer(double frequency, double sampleRate, int channels, std::size_t frames);

// Writes toneBuffer(...) to `path` as `type` (16-bit where the type has a choice).
void writeToneFile(const std::filesystem::path& path, platform::AudioFileType type, double sampleRate,
                   int channels, std::size_t frames, double frequency = 440);

// Writes `frames` of a two-sine mixture (which FLAC cannot compress away) as 16 kHz mono
// FLAC, then cuts the file to `keptFraction` of its size, so decoding fails part-way.
void writeDamagedFlac(const std::filesystem::path& path, std::size_t frames, double keptFraction);

// Writes a canonical 44-byte 16-bit PCM WAV header that claims `sampleRate`, `channels` and
// `dataBytes` of samples, followed by `presentBytes` zero bytes: the header may promise
// what the file does not hold.
void writeWavHeaderFile(const std::filesystem::path& path, std::uint32_t sampleRate, std::uint16_t channels,
                        std::uint32_t dataBytes, std::size_t presentBytes);

// Redirects file descriptor 2 into a file while it lives.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // Everything written so far.
  std::string text() const;

 private:
  std::filesystem::path file_;
  int saved_ = -1;
};

}  // namespace testing_support
