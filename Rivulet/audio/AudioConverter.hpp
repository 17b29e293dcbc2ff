// Converts audio files, PCM buffers and float arrays to one array of 32-bit float samples
// in the target format: mono, 16 kHz unless another rate is chosen.
//
// Mono and stereo input go through the platform converter (libsoxr); input with three or
// more channels is averaged to mono and resampled linearly. Holds no mutable state after
// construction: safe to use from several threads at once.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "platform/audio/AudioFormat.hpp"
#include "platform/audio/PcmBuffer.hpp"

namespace rivulet {

class AudioConverter {
 public:
  // No target format means mono non-interleaved 32-bit float at 16000 Hz. With `debug`,
  // each conversion writes one debug line. Throws
  // AudioConverterError::failedToCreateSourceFormat for an invalid target format.
  explicit AudioConverter(std::optional<platform::AudioFormat> targetFormat = std::nullopt,
                          bool debug = false);
  // Mono non-interleaved 32-bit float at `sampleRate` (24000 for the voice loaders).
  AudioConverter(double sampleRate, bool debug);

  const platform::AudioFormat& targetFormat() const { return targetFormat_; }

  // The longest file `resampleAudioFile` returns whole: three hours, about 0.7 GB of samples
  // at 16 kHz. Longer recordings are read block by block (AudioFileResampler) by the callers
  // that can, and refused by those that need them whole.
  static constexpr double kMaxFileSeconds = 3 * 3600.0;

  // The whole file, mono, at the target rate, streamed through AudioFileResampler: the
  // samples returned are all it holds. Throws AudioConverterError::fileTooLong before
  // reading when the header gives more than kMaxFileSeconds, or once reading passes them;
  // platform::AudioError when the file cannot be opened or its first block read;
  // AudioConverterError when conversion fails.
  std::vector<float> resampleAudioFile(const std::filesystem::path& path) const;

  // One buffer: its first channel as is when it is already in the target format, else
  // converted to the target format. Throws AudioConverterError.
  std::vector<float> resampleBuffer(const platform::PcmBuffer& buffer) const;

  // Mono samples recorded at `sampleRate`, at the target rate (unchanged when the rates are
  // equal). Throws AudioConverterError.
  std::vector<float> resample(std::span<const float> samples, double sampleRate) const;

 private:
  std::vector<float> convertBuffer(const platform::PcmBuffer& buffer,
                                   const platform::AudioFormat& format) const;
  std::vector<float> linearResample(const platform::PcmBuffer& buffer,
                                    const platform::AudioFormat& format) const;
  std::vector<float> resampleMono(std::span<const float> samples, double from, double to) const;

  AppLogger logger_;
  platform::AudioFormat targetFormat_;
  bool debug_;
};

}  // namespace rivulet
