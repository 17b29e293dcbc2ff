/*
 * Builds test audio in memory or on disk and captures standard error. tone() makes the sine that
 * toneBuffer() spreads over channels, and writeToneFile() sends that buffer through the platform's
 * writer. The WAV header is instead assembled byte by byte, so it can claim more samples than
 * follow it, and the FLAC is encoded whole before its end is cut off. StderrCapture swaps
 * descriptor 2 for a temporary file and puts the saved one back when destroyed.
 */
#include "tests/support/audio/AudioFixtures.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "platform/core/Uuid.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace testing_support {

std::vector<float> tone(double frequency, double sampleRate, std::size_t frames, float amplitude) {
  std::vector<float> samples(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * i / sampleRate));
  }
  return samples;
}

platform::PcmBuffer toneBuffer(double frequency, double sampleRate, int channels, std::size_t frames) {
  platform::PcmBuffer buffer({platform::SampleFormat::float32, sampleRate, channels, true}, frames);
  const std::vector<float> samples = tone(frequency, sampleRate, frames);
  auto out = buffer.mutableFloatSamples();
  for (std::size_t i = 0; i < frames; ++i) {
    // Frames are interleaved: in stereo, frame 3 fills slots 6 and 7. At the default amplitude of
    // 0.5, channel 0 peaks at 0.5 and channel 1 at 0.25, so a swapped or mixed channel shows.
    for (int c = 0; c < channels; ++c) out[i * channels + c] = samples[i] / static_cast<float>(c + 1);
  }
  buffer.setFrameLength(frames);
  return buffer;
}

void writeToneFile(const std::filesystem::path& path, platform::AudioFileType type, double sampleRate,
                   int channels, std::size_t frames, double frequency) {
  platform::AudioFileWriter writer(path, {type, sampleRate, channels, platform::SampleFormat::int16});
  writer.write(toneBuffer(frequency, sampleRate, channels, frames));
  writer.close();
}

void writeWavHeaderFile(const std::filesystem::path& path, std::uint32_t sampleRate, std::uint16_t channels,
                        std::uint32_t dataBytes, std::size_t presentBytes) {
  std::string bytes;
  // Appends the low `size` bytes of the value, least significant first, as RIFF requires.
  const auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  // Two bytes per sample: stereo gives 4, and at 16000 Hz a byte rate of 64000.
  const std::uint16_t blockAlign = static_cast<std::uint16_t>(2 * channels);
  bytes += "RIFF";
  // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes.
  put(36 + dataBytes, 4);
  bytes += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // integer PCM
  put(channels, 2);
  put(sampleRate, 4);
  put(sampleRate * blockAlign, 4);
  put(blockAlign, 2);
  put(16, 2);
  bytes += "data";
  put(dataBytes, 4);
  bytes.append(presentBytes, '\0');
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void writeDamagedFlac(const std::filesystem::path& path, std::size_t frames, double keptFraction) {
  {
    // The writer lives in an inner block so that it is gone before the file is measured and cut.
    platform::AudioFileWriter writer(
        path, {platform::AudioFileType::flac, 16000, 1, platform::SampleFormat::int16});
    platform::PcmBuffer mixture(platform::AudioFormat::monoFloat(16000), frames);
    auto samples = mixture.mutableFloatSamples();
    for (std::size_t i = 0; i < frames; ++i)
      samples[i] = 0.3f * std::sin(0.05f * i) + 0.1f * std::sin(0.37f * i);
    mixture.setFrameLength(frames);
    writer.write(mixture);
  }
  const auto size = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size * keptFraction));
}

StderrCapture::StderrCapture() {
  file_ = std::filesystem::temp_directory_path() / ("stderr-" + platform::Uuid::random().string());
  const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw std::runtime_error("cannot capture standard error");
  // The duplicate keeps the original standard error open while descriptor 2 points at the file.
  saved_ = ::dup(STDERR_FILENO);
  ::dup2(fd, STDERR_FILENO);
  ::close(fd);
}

StderrCapture::~StderrCapture() {
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

std::string StderrCapture::text() const { return readFile(file_); }

}  // namespace testing_support
