// The file side of Susurra's audio stage: loading audio files of any format and rate as
// 16 kHz mono float samples, the channel rule, buffer resampling and copying, and cutting
// one window of samples. Every operation is stateless and thread-safe; the loading calls
// are synchronous and stop between load steps when their stop token is requested.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>
#include <vector>

#include "Susurra/audio/AudioInputOptions.hpp"
#include "platform/audio/PcmBuffer.hpp"
#include "platform/audio/PcmConverter.hpp"
#include "platform/ml/MultiArray.hpp"

namespace susurra {

// The samples of one file of a multi-file load, or why it failed.
struct AudioLoadResult {
  std::vector<float> samples;
  std::exception_ptr error;
};

class AudioProcessor {
 public:
  static constexpr double kTargetSampleRate = 16000;
  static constexpr double kLoadStepSeconds = 600;
  static constexpr int kCopyPieceSize = 1024;

  // The samples of [startTime, endTime) (endTime absent or beyond the end: the duration),
  // loaded in steps of `stepSeconds` of source audio that join without gap, overlap or
  // seam. Empty when startTime is at or beyond the end. Throws WhisperError
  // (loadAudioFailed) "Resource path does not exist " + path or "Failed to read audio
  // file: " + cause, the reader's AudioError for a file it cannot open, and
  // platform::CancellationError between steps once `stop` is requested.
  // Sample ranges [start, end) of voice, judged by the default energy detector.
  static std::vector<std::pair<std::int64_t, std::int64_t>> calculateNonSilentChunks(
      std::span<const float> samples);

  static std::vector<float> loadAudioAsFloatArray(const std::filesystem::path& path,
                                                  const ChannelMode& channelMode = ChannelMode::sumChannels(),
                                                  double startTime = 0,
                                                  std::optional<double> endTime = std::nullopt,
                                                  std::stop_token stop = {},
                                                  double stepSeconds = kLoadStepSeconds);

  // One range of a file as a 16 kHz mono buffer, read `maxReadFrameSize` frames at a time.
  // Throws as loadAudioAsFloatArray.
  static platform::PcmBuffer loadAudio(const std::filesystem::path& path, const ChannelMode& channelMode,
                                       double startTime = 0, std::optional<double> endTime = std::nullopt,
                                       std::optional<std::uint32_t> maxReadFrameSize = std::nullopt);

  // Every file loaded whole on its own thread, results in path order; one failing file
  // never stops the others. All threads are joined before the call returns.
  static std::vector<AudioLoadResult> loadAudio(const std::vector<std::filesystem::path>& paths,
                                                const ChannelMode& channelMode = ChannelMode::sumChannels(),
                                                std::stop_token stop = {});

  // The channel rule over one buffer: a mono float buffer, or nothing (logged) when the
  // buffer holds no float samples.
  static std::optional<platform::PcmBuffer> convertToMono(const platform::PcmBuffer& buffer,
                                                          const ChannelMode& mode);

  // Output frames for `frames` input frames: outRate × frames / inRate, rounded to the
  // nearest integer (ties to even, at least 1) and logged at debug level when fractional.
  static std::size_t resampledCapacity(std::size_t frames, double inputRate, double outputRate);

  // Converts `buffer` with `converter`: the buffer is handed over once, then the end of the
  // stream, and the converter is drained and reset for the next buffer. The result holds at
  // most resampledCapacity frames. Throws WhisperError(audioProcessingFailed) "Error
  // converting audio: " + cause.
  static platform::PcmBuffer resampleBuffer(const platform::PcmBuffer& buffer,
                                            platform::PcmConverter& converter);

  // resampleBuffer with a new converter to `sampleRate` and `channelCount`; nothing (logged)
  // on failure.
  static std::optional<platform::PcmBuffer> resampleAudio(const platform::PcmBuffer& buffer,
                                                          double sampleRate, int channelCount);

  // Channel 0 copied out in pieces of `chunkSize` samples, each cleared in the buffer behind
  // the copy: the buffer's channel 0 reads as zeros afterwards.
  static std::vector<float> convertBufferToArray(platform::PcmBuffer& buffer, int chunkSize = kCopyPieceSize);

  // A float32 array of shape [toLength]: samples from `startAt`, zero-padded at the end.
  // Nothing, with the error line "startIndex is outside the buffer size", when startAt is
  // outside the samples (or toLength is negative).
  static std::optional<platform::MultiArray> padOrTrimAudio(std::span<const float> samples,
                                                            std::int64_t startAt, std::int64_t toLength);

  std::optional<platform::MultiArray> padOrTrim(std::span<const float> samples, std::int64_t startAt,
                                                std::int64_t toLength) const {
    return padOrTrimAudio(samples, startAt, toLength);
  }
};

}  // namespace susurra
