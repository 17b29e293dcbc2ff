// Streams one frame range of an audio file out as 16 kHz mono float samples, in as many
// steps as the caller likes. A 16 kHz mono file is copied sample for sample; any other
// file is folded to mono with one gain for the whole range and resampled by one converter
// that lives across the steps, so the steps join without a seam. Thread-compatible: one
// loader belongs to one call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Susurra/audio/AudioInputOptions.hpp"
#include "Susurra/audio/ChannelMix.hpp"
#include "platform/audio/AudioFileReader.hpp"
#include "platform/audio/PcmConverter.hpp"

namespace susurra {

class AudioFileLoader {
 public:
  // Opens `path` for the source frames [startFrame, endFrame) (endFrame absent or beyond the
  // file: its end). Throws WhisperError(loadAudioFailed) "Resource path does not exist "
  // + path for a missing file; the reader's AudioError passes on unchanged.
  AudioFileLoader(const std::filesystem::path& path, ChannelMode mode, double startTime,
                  std::optional<double> endTime, std::uint32_t maxReadFrameSize);

  double sampleRate() const { return rate_; }
  std::int64_t startFrame() const { return startFrame_; }
  std::int64_t endFrame() const { return endFrame_; }
  // The source frame of a time, truncated toward zero and clamped to the range.
  std::int64_t frameAt(double seconds) const;

  // Appends the output of the source frames up to `untilFrame` to `samples`. The call that
  // reaches endFrame also drains the resampler. Throws WhisperError(loadAudioFailed)
  // "Failed to read audio file: " + cause when decoding fails.
  void loadUntil(std::int64_t untilFrame, std::vector<float>& samples);

 private:
  void open();
  std::size_t readBlock(std::int64_t frames);
  void resample(const platform::PcmBuffer* block, bool last, std::vector<float>& samples);

  std::filesystem::path path_;
  ChannelMode mode_;
  std::uint32_t maxReadFrameSize_;
  std::optional<platform::AudioFileReader> reader_;
  double rate_ = 0;
  int channels_ = 0;
  std::int64_t startFrame_ = 0;
  std::int64_t endFrame_ = 0;
  std::optional<ChannelMix> mix_;
  std::optional<platform::PcmBuffer> input_;
  std::unique_ptr<platform::PcmConverter> converter_;
  bool drained_ = false;
};

}  // namespace susurra
