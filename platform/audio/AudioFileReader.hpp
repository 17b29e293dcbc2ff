// Reads an audio file (WAV, FLAC, Ogg Vorbis/Opus, MP3 and the other types libsndfile
// knows) frame by frame.
//
// The processing format is the file's rate and channel count as interleaved 32-bit float.
// `read` fills any buffer with the file's rate and channel count, in float32 or int16,
// interleaved or planar; int16 reads as round(sample × 32768), clamped, so int16 files
// come back unchanged. Movable, not copyable; thread-compatible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/audio/AudioFormat.hpp"
#include "platform/audio/PcmBuffer.hpp"

namespace platform {

class AudioFileReader {
 public:
  // The sample rates a file may have. Readers size blocks and resamplers by the rate, so a
  // header's rate far outside what audio uses (2 GHz, 1 Hz) would cost gigabytes.
  static constexpr double kMinSampleRate = 1000;
  static constexpr double kMaxSampleRate = 384000;

  // Throws AudioError(openFailed) naming the file when it cannot be opened as audio,
  // AudioError(unsupportedRate) naming the file and the rate when the header's rate lies
  // outside kMinSampleRate to kMaxSampleRate; either before any sample is read.
  explicit AudioFileReader(const std::filesystem::path& path);
  ~AudioFileReader();
  AudioFileReader(AudioFileReader&&) noexcept;
  AudioFileReader& operator=(AudioFileReader&&) noexcept;

  const std::filesystem::path& path() const;
  // Interleaved float32 at the file's rate and channel count.
  const AudioFormat& processingFormat() const;
  // Frames in the file as its header (or the decoder's estimate for MP3) says; -1 when the
  // decoder cannot tell. A damaged file may hold fewer: read until `read` returns 0.
  std::int64_t length() const;
  // Frames read so far.
  std::int64_t framePosition() const;

  // Reads up to `frames` frames (at most the buffer's capacity) into `buffer` from frame 0,
  // sets its frame length and returns it; 0 at the end of the file. Throws
  // AudioError(readFailed) when decoding fails (the buffer is then left with frame length
  // 0 and the position is undefined), AudioError(unsupportedConversion) for a buffer with
  // another rate or channel count.
  std::size_t read(PcmBuffer& buffer, std::size_t frames);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
