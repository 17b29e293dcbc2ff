// One dictation recorded from a microphone through the sound server into a WAV file.
//
// `start` returns a running recording or throws, leaving nothing running. While it runs,
// the microphone's audio is appended to the recording's CaptureWriter on the capture
// queue, the levels may be read, and consumers may be attached. The first asynchronous
// failure (the device went away, the server ended the recording, audio that cannot be
// converted or written) is reported once through the failure handler, never after
// `stop` began. `stop` returns when the WAV file is complete; the stream itself is ended
// later on the process-wide session queue "local.quedra.capture.session".
//
// Thread-safe. The failure handler runs on the sound server's event thread or on the
// capture queue, never while a lock of the recording is held; it may call `stop`.
#pragma once

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quedra/capture/AudioRecording.hpp"
#include "platform/audio/pulse/PulseSources.hpp"

namespace platform {
class SerialQueue;
namespace pulse {
class PulseCaptureStream;
}
}  // namespace platform

namespace quedra {

class CaptureWriter;

class CaptureSessionRecording final : public AudioRecording {
 public:
  // Receives the first asynchronous failure: a CaptureError or the writer's error.
  using FailureHandler = std::function<void(std::exception_ptr error)>;

  // Records from the device with unique id `device`, or from the system default when
  // nullopt, into a new WAV file at `file`. Blocks until the server delivers audio.
  // Throws CaptureError: deviceUnavailable when the named device is not connected and
  // couldNotStart when there is no default device (no file is created in both cases),
  // couldNotStart when the server does not start recording (the empty WAV file is left
  // for the caller to delete); platform::AudioError when the file cannot be created.
  static std::shared_ptr<CaptureSessionRecording> start(const std::optional<std::string>& device,
                                                        const std::filesystem::path& file,
                                                        FailureHandler onFailure);

  // With microphone access granted, runs `lookup` on the session queue (so that a
  // recording started meanwhile waits for it) and returns true; otherwise runs nothing
  // and returns false. Never asks anybody for access.
  static bool warmUp(platform::pulse::CaptureAuthorization authorization,
                     std::function<void()> lookup = defaultWarmUpLookup);
  // Lists the connected devices and asks for the default one, keeping neither.
  static void defaultWarmUpLookup();

  // The process-wide session queue.
  static platform::SerialQueue& sessionQueue();

  ~CaptureSessionRecording() override;

  // Average: the loudest channel's smoothed mean power (AveragePowerMeter); peak: the
  // loudest converted sample since the previous reading. Both in decibels, never below
  // -160. Safe from any thread.
  AudioLevels levels() const override;
  // Ends the recording: later failures are not reported, every buffer delivered before
  // is in the file and has reached the consumers, the file is closed. Throws the
  // writer's error; the stream is ended either way. A second call only ends the stream
  // again.
  void stop() override;
  platform::Uuid addConsumer(Consumer consumer) override;
  void removeConsumer(const platform::Uuid& id) override;

 private:
  struct Shared;
  CaptureSessionRecording(std::shared_ptr<Shared> shared,
                          std::shared_ptr<platform::pulse::PulseCaptureStream> stream);

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<platform::pulse::PulseCaptureStream> stream_;
};

}  // namespace quedra
