// Live microphone capture through the sound server into one growing buffer of 16 kHz mono
// samples with an energy entry per captured buffer, and the server's input devices and
// recording permission: the live side of AudioProcessor. Thread-safe: capture appends on
// its own thread while others read, purge, start and stop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Susurra/audio/AudioDevice.hpp"
#include "Susurra/audio/AudioProcessing.hpp"
#include "Susurra/audio/EnergyMeter.hpp"
#include "platform/core/Mutex.hpp"

namespace susurra {

class LiveAudioBuffer;
class CaptureEngine;

class LiveCapture {
 public:
  using BufferCallback = AudioProcessing::BufferCallback;
  using SampleStream = AudioProcessing::SampleStream;
  using SampleContinuation = AudioProcessing::SampleContinuation;

  LiveCapture();
  // Stops recording first.
  ~LiveCapture();
  LiveCapture(const LiveCapture&) = delete;
  LiveCapture& operator=(const LiveCapture&) = delete;

  // The capture sources of the sound server that are microphones, in the server's order;
  // empty (logged) when no server answers.
  static std::vector<AudioDevice> getAudioDevices();
  // Recording is allowed exactly when a sound server answers; nobody is asked. A refusal
  // is logged as "Microphone access denied".
  static bool requestRecordPermission();

  // Starting empties the buffer; a start that fails leaves it empty and the stored engine,
  // callback and device unchanged, and throws WhisperError(audioProcessingFailed) or the
  // sound server's PulseError. A device that is missing is logged and capture goes on from
  // the default input. Starting while recording stops the earlier capture first.
  std::vector<float> audioSamples() const;
  std::size_t audioSampleCount() const;
  void purgeAudioSamples(std::int64_t keepingLast);
  std::vector<AudioEnergy> audioEnergy() const;
  std::vector<float> relativeEnergy() const;
  int relativeEnergyWindow() const;
  void setRelativeEnergyWindow(int window);
  int minBufferLength() const;
  void setMinBufferLength(int length);
  BufferCallback audioBufferCallback() const;
  void setAudioBufferCallback(BufferCallback callback);
  bool isInputSuppressed() const;
  // While suppressed, captured buffers are recorded as zeros.
  void setInputSuppressed(bool suppressed);
  bool isRecording() const;

  void startRecordingLive(const std::optional<std::string>& inputDeviceID = std::nullopt,
                          BufferCallback callback = nullptr);
  // startRecordingLive with a stream of the captured buffers; a start failure ends the
  // stream with the error. Ending the stream clears the callback and stops recording.
  std::pair<SampleStream, SampleContinuation> startStreamingRecordingLive(
      const std::optional<std::string>& inputDeviceID = std::nullopt);
  void pauseRecording();
  // Ends capture; samples, energies, callback and device stay. Nothing is appended after
  // it returns.
  void stopRecording();
  // The same device continues the stored engine (nothing without one); another builds a
  // new engine. Samples and energies continue; a given callback replaces the stored one.
  void resumeRecordingLive(const std::optional<std::string>& inputDeviceID = std::nullopt,
                           BufferCallback callback = nullptr);

  // Appends one buffer of 16 kHz samples as the capture thread does.
  void processBuffer(const std::vector<float>& samples);
  // Zeros `samples` while input is suppressed.
  void suppressInputIfNeeded(std::vector<float>& samples) const;

 private:
  struct Self;

  // A paused engine recording into the buffer.
  std::unique_ptr<CaptureEngine> setupEngine(const std::optional<std::string>& inputDeviceID) const;

  std::shared_ptr<LiveAudioBuffer> buffer_;
  std::shared_ptr<Self> self_;  // what the stream's termination handler holds
  mutable platform::Mutex engineMutex_;
  std::unique_ptr<CaptureEngine> engine_ QUEDRA_GUARDED_BY(engineMutex_);
  std::optional<std::string> lastInputDevice_ QUEDRA_GUARDED_BY(engineMutex_);
};

}  // namespace susurra
