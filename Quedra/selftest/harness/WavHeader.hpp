// The format of a WAV file as its "fmt " chunk states it, read from the file's bytes
// without an audio library, so that a check sees what any player would. A plain value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quedra::selftest {

struct WavHeader {
  std::uint16_t formatTag = 0;  // 1 integer PCM, 3 floating-point PCM
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint16_t bitsPerSample = 0;

  // Walks the RIFF chunks of `bytes` (skipping each chunk's pad byte) to the "fmt " chunk.
  // Throws SelfTestFailure "The file is RIFF/WAVE" for fewer than 13 bytes or without the
  // RIFF and WAVE marks, "The WAV has no fmt chunk" when the walk ends without one, and
  // "The WAV's fmt chunk is cut short" when the file ends inside its fields.
  static WavHeader parse(std::string_view bytes);
  // The header of the file at `file`; throws platform's error when it cannot be read.
  static WavHeader read(const std::filesystem::path& file);

  // "WAVHeader(formatTag: 1, channels: 1, sampleRate: 16000, bitsPerSample: 16)".
  std::string text() const;

  friend bool operator==(const WavHeader&, const WavHeader&) = default;
};

}  // namespace quedra::selftest
