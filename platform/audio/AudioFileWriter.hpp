// Writes an audio file of one channel count and rate, finished (header completed) on
// `close` or destruction. Movable, not copyable; thread-compatible.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/audio/AudioFormat.hpp"
#include "platform/audio/PcmBuffer.hpp"

namespace platform {

enum class AudioFileType {
  wav,   // RIFF WAVE
  flac,  // FLAC (int16 only)
  ogg,   // Ogg Vorbis (encoded from either sample format)
  mp3,   // MPEG layer III (encoded from either sample format)
};

struct AudioFileSettings {
  AudioFileType type = AudioFileType::wav;
  double sampleRate = 16000;
  int channelCount = 1;
  // The stored encoding where the type has a choice: 16-bit PCM, or 32-bit float (WAV).
  SampleFormat encoding = SampleFormat::int16;
};

class AudioFileWriter {
 public:
  // Creates (or truncates) `path`. Throws AudioError: writeFailed naming the file when it
  // cannot be created, invalidFormat for settings the type cannot store.
  AudioFileWriter(const std::filesystem::path& path, const AudioFileSettings& settings);
  ~AudioFileWriter();
  AudioFileWriter(AudioFileWriter&&) noexcept;
  AudioFileWriter& operator=(AudioFileWriter&&) noexcept;

  // Appends the buffer's valid frames. Its rate and channel count must match the file's
  // (else AudioError(unsupportedConversion)); either sample format and layout is
  // accepted, float samples beyond ±1 are clipped. Throws AudioError(writeFailed).
  void write(const PcmBuffer& buffer);

  // Completes the file. Later writes throw. Throws AudioError(writeFailed).
  void close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
