// Susurra's audio stage. The file side (static): loading audio files of any format and
// rate as 16 kHz mono float samples, whole or incrementally, the channel rule, buffer
// resampling and copying, and cutting one window of samples; stateless and thread-safe,
// the loading calls stop between load steps when their stop token is requested. The live
// side (an object) hands microphone capture, the input devices and the recording
// permission to LiveCapture; thread-safe.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Susurra/audio/AudioDevice.hpp"
#include "Susurra/audio/AudioInputOptions.hpp"
#include "Susurra/audio/AudioProcessing.hpp"
#include "Susurra/audio/EnergyMeter.hpp"
#include "Susurra/audio/IncrementalFileStream.hpp"
#include "Susurra/audio/LiveCapture.hpp"
#include "Susurra/vad/EnergyVAD.hpp"
#include "platform/audio/PcmBuffer.hpp"
#include "platform/audio/PcmConverter.hpp"
#include "platform/ml/MultiArray.hpp"

namespace susurra {

// The samples of one file of a multi-file load, or why it failed.
struct AudioLoadResult {
  std::vector<float> samples;
  std::exception_ptr error;
};

class AudioProcessor : public AudioProcessing {
 public:
  static constexpr double kTargetSampleRate = 16000;
  static constexpr double kLoadStepSeconds = 600;
  static constexpr int kCopyPieceSize = 1024;

  AudioProcessor() = default;
  // Stops recording first.
  ~AudioProcessor() override = default;
  AudioProcessor(const AudioProcessor&) = delete;
  AudioProcessor& operator=(const AudioProcessor&) = delete;

  // Sample ranges [start, end) of voice, judged by the default energy detector.
  static std::vector<std::pair<std::int64_t, std::int64_t>> calculateNonSilentChunks(
      std::span<const float> samples);

  // The samples of [startTime, endTime) (endTime absent or beyond the end: the duration),
  // loaded in steps of `stepSeconds` of source audio that join without gap, overlap or
  // seam. Empty when startTime is at or beyond the end. Throws WhisperError
  // (loadAudioFailed) "Resource path does not exist " + path or "Failed to read audio
  // file: " + cause, the reader's AudioError for a file it cannot open, and
  // platform::CancellationError between steps once `stop` is requested.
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
                                                std::int64_t toLength) const override {
    return padOrTrimAudio(samples, startAt, toLength);
  }

  // A long file as a stream of silence-cut chunks of at most `maxChunkLength` samples,
  // read `chunkDurationSeconds` at a time by a producer thread while the consumer takes
  // chunks; at most `maxBufferedChunks` chunks are out before their completion signal.
  // The chunks join without gap or overlap and together hold every sample of the file.
  // Throws WhisperError(loadAudioFailed) at once for a duration that is not a finite
  // number above 0 ("Incremental chunk duration must be greater than 0"), a buffer count
  // below 1 ("Incremental chunk buffer size must be greater than 0"), a chunk length not
  // above the chunker's one-second padding ("Incremental chunk length must be greater than
  // 16000 samples") and a missing file ("Audio file not found at path: " + path), in that
  // order; later failures end the stream with the error.
  static IncrementalFileStream loadFileIncrementally(
      const std::filesystem::path& path, const ChannelMode& channelMode,
      double chunkDurationSeconds = AudioLoadingMode::defaultChunkDurationSeconds,
      int maxBufferedChunks = AudioLoadingMode::defaultMaxBufferedChunks,
      std::int64_t maxChunkLength = 480000, std::shared_ptr<const VoiceActivityDetector> vad = nullptr);

  // Energy helpers; see EnergyMeter.
  static EnergyLevels calculateEnergy(std::span<const float> samples) {
    return EnergyMeter::calculateEnergy(samples);
  }
  static float calculateAverageEnergy(std::span<const float> samples) {
    return EnergyMeter::calculateAverageEnergy(samples);
  }
  static float calculateRelativeEnergy(std::span<const float> samples, std::optional<float> reference) {
    return EnergyMeter::calculateRelativeEnergy(samples, reference);
  }
  static bool isVoiceDetected(std::span<const float> energies, float nextBufferInSeconds,
                              float silenceThreshold) {
    return EnergyMeter::isVoiceDetected(energies, nextBufferInSeconds, silenceThreshold);
  }

  // The capture sources of the sound server that are microphones; see LiveCapture.
  static std::vector<AudioDevice> getAudioDevices() { return LiveCapture::getAudioDevices(); }
  // Whether a sound server answers; see LiveCapture.
  static bool requestRecordPermission() { return LiveCapture::requestRecordPermission(); }

  // The live side; see LiveCapture for what starting, stopping and resuming do.
  std::vector<float> audioSamples() const override { return live_.audioSamples(); }
  std::size_t audioSampleCount() const override { return live_.audioSampleCount(); }
  void purgeAudioSamples(std::int64_t keepingLast) override { live_.purgeAudioSamples(keepingLast); }
  std::vector<AudioEnergy> audioEnergy() const { return live_.audioEnergy(); }
  std::vector<float> relativeEnergy() const override { return live_.relativeEnergy(); }
  int relativeEnergyWindow() const override { return live_.relativeEnergyWindow(); }
  void setRelativeEnergyWindow(int window) override { live_.setRelativeEnergyWindow(window); }
  int minBufferLength() const { return live_.minBufferLength(); }
  void setMinBufferLength(int length) { live_.setMinBufferLength(length); }
  BufferCallback audioBufferCallback() const { return live_.audioBufferCallback(); }
  void setAudioBufferCallback(BufferCallback callback) { live_.setAudioBufferCallback(std::move(callback)); }
  bool isInputSuppressed() const { return live_.isInputSuppressed(); }
  // While suppressed, captured buffers are recorded as zeros.
  void setInputSuppressed(bool suppressed) { live_.setInputSuppressed(suppressed); }
  bool isRecording() const { return live_.isRecording(); }

  void startRecordingLive(const std::optional<std::string>& inputDeviceID = std::nullopt,
                          BufferCallback callback = nullptr) override {
    live_.startRecordingLive(inputDeviceID, std::move(callback));
  }
  std::pair<SampleStream, SampleContinuation> startStreamingRecordingLive(
      const std::optional<std::string>& inputDeviceID = std::nullopt) override {
    return live_.startStreamingRecordingLive(inputDeviceID);
  }
  void pauseRecording() override { live_.pauseRecording(); }
  void stopRecording() override { live_.stopRecording(); }
  void resumeRecordingLive(const std::optional<std::string>& inputDeviceID = std::nullopt,
                           BufferCallback callback = nullptr) override {
    live_.resumeRecordingLive(inputDeviceID, std::move(callback));
  }

  // Appends one buffer of 16 kHz samples as the capture thread does.
  void processBuffer(const std::vector<float>& samples) { live_.processBuffer(samples); }
  // Zeros `samples` while input is suppressed.
  void suppressInputIfNeeded(std::vector<float>& samples) const { live_.suppressInputIfNeeded(samples); }

 private:
  LiveCapture live_;
};

}  // namespace susurra
