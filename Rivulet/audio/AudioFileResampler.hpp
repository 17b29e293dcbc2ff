// Reads an audio file block by block as mono 32-bit float at a target rate, so that files of
// any length can be consumed with bounded memory: each block read from the file (about a
// second) is folded to mono and handed to one resampler that keeps its filter state from
// block to block. The blocks joined are the samples the whole file converted at once gives.
//
// A read error after the first good block ends the file there, as damaged files are read
// elsewhere. Not copyable; thread-compatible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace rivulet {

class AudioFileResampler {
 public:
  // Throws platform::AudioError when the file cannot be opened as audio,
  // AudioConverterError::failedToCreateConverter when its rate cannot be converted to
  // `targetRate`.
  AudioFileResampler(const std::filesystem::path& path, double targetRate);
  ~AudioFileResampler();
  AudioFileResampler(const AudioFileResampler&) = delete;
  AudioFileResampler& operator=(const AudioFileResampler&) = delete;

  const std::filesystem::path& path() const;
  // The file's length in seconds as its header says; absent when the decoder cannot tell.
  // A damaged file may hold less.
  std::optional<double> fileSeconds() const;
  // The most samples one call of `next` returns: what the resampler is given and gives
  // back at a time, whatever the file's length.
  std::size_t blockCapacity() const;

  // The next samples at the target rate, valid until the next call; empty once the whole
  // file has been delivered. Throws platform::AudioError when the file's first block cannot
  // be decoded, AudioConverterError::conversionFailed when resampling fails.
  std::span<const float> next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace rivulet
