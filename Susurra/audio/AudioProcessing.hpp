// The live side of an audio stage that a caller may replace: microphone capture into one
// growing buffer of 16 kHz mono samples with a relative energy per captured buffer.
// Implementations are thread-safe: capture appends on its own thread while others read,
// purge, start and stop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Susurra/audio/ThrowingStream.hpp"
#include "Susurra/audio/WaveformImage.hpp"
#include "platform/ml/MultiArray.hpp"

namespace susurra {

class AudioProcessing {
 public:
  using BufferCallback = std::function<void(const std::vector<float>& samples)>;
  using SampleStream = ThrowingStream<std::vector<float>>;
  using SampleContinuation = StreamContinuation<std::vector<float>>;

  virtual ~AudioProcessing() = default;

  // Every sample captured since the last start, and their count.
  virtual std::vector<float> audioSamples() const = 0;
  virtual std::size_t audioSampleCount() const = 0;
  // Removes the oldest samples until at most `keepingLast` remain.
  virtual void purgeAudioSamples(std::int64_t keepingLast) = 0;
  // The relative energy of every captured buffer, in order.
  virtual std::vector<float> relativeEnergy() const = 0;
  virtual int relativeEnergyWindow() const = 0;
  virtual void setRelativeEnergyWindow(int window) = 0;

  // Starts capture from `inputDeviceID` (a device id; nullopt: the default input) with an
  // empty buffer; `callback`, when given, receives every captured buffer on the capture
  // thread. Throws when capture cannot start.
  virtual void startRecordingLive(const std::optional<std::string>& inputDeviceID = std::nullopt,
                                  BufferCallback callback = nullptr) = 0;
  // startRecordingLive with a stream of the captured buffers; a start failure ends the
  // stream with the error. Ending the stream stops recording.
  virtual std::pair<SampleStream, SampleContinuation> startStreamingRecordingLive(
      const std::optional<std::string>& inputDeviceID = std::nullopt) = 0;
  virtual void pauseRecording() = 0;
  virtual void stopRecording() = 0;
  // Continues capture into the same buffer. Throws when capture cannot start.
  virtual void resumeRecordingLive(const std::optional<std::string>& inputDeviceID = std::nullopt,
                                   BufferCallback callback = nullptr) = 0;

  virtual std::optional<platform::MultiArray> padOrTrim(std::span<const float> samples, std::int64_t startAt,
                                                        std::int64_t toLength) const = 0;

  // The samples drawn as a picture; see WaveformImage::create.
  std::optional<WaveformImage> createWaveformImage(std::span<const float> samples, double width,
                                                   double height) const {
    return WaveformImage::create(samples, width, height);
  }
};

}  // namespace susurra
