// The front half of a dictation: the hold-or-tap gesture, the microphone request, the
// temporary WAV and the capture start with its one fallback to the system default, the
// recording tick, and the ways a dictation ends before transcription.
#include <algorithm>
#include <cmath>
#include <system_error>

#include "Quedra/capture/AudioRecording.hpp"
#include "Quedra/capture/CaptureError.hpp"
#include "Quedra/capture/InputDevices.hpp"
#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/ErrorText.hpp"
#include "Quedra/controller/detail/ControllerOffMainThread.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/speech/LivePreview.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "platform/core/Paths.hpp"

namespace quedra {
namespace {

constexpr double kTickSeconds = 1.0 / 60;
constexpr long kAutomaticStopSeconds = 600;
// Input levels map from this many decibels (0) up to 0 dB (1).
constexpr float kLevelFloor = -55;
constexpr float kPeakAtStart = -160;
// Clock readings are sums of doubles; a release exactly at the threshold must count.
constexpr double kClockRounding = 1e-6;

constexpr const char* kMicrophoneRefused = "Enable the microphone in the desktop's sound settings.";

bool isDeviceUnavailable(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CaptureError& capture) {
    return capture.code() == CaptureError::Code::deviceUnavailable;
  } catch (...) {
    return false;
  }
}

// The note for a chosen device that is not recorded from, naming the system default.
MicrophoneFallback fallbackFrom(const InputDevice& chosen, const InputDevices& devices) {
  const auto fallback = devices.systemDefault();
  return {chosen.name, fallback ? std::optional(fallback->name) : std::nullopt};
}

void removeFile(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace

// One dictation's way to a running capture: its file, the device asked for, the note to
// show when the chosen device was not used, and whether the fallback was tried.
struct Controller::CaptureAttempt {
  std::filesystem::path url;
  std::optional<std::string> device;
  std::optional<MicrophoneFallback> fallback;
  CaptureFailureHandler onFailure;
  bool retried = false;
};

void Controller::shortcutPressed() {
  if (capturingShortcut()) return;
  const double now = shortcutClock();
  // Key repeat, or a second press without a release.
  if (shortcutGesture_.keyIsDown) return;
  shortcutGesture_.keyIsDown = true;
  if (phase() == Phase::recording) {
    shortcutGesture_.pendingPress.reset();
    stopRecording();
    return;
  }
  shortcutGesture_.pendingPress = now;
  if (!startDictation()) shortcutGesture_.pendingPress.reset();
}

void Controller::shortcutReleased() {
  const double now = shortcutClock();
  if (!shortcutGesture_.keyIsDown) return;
  shortcutGesture_.keyIsDown = false;
  const auto pressed = std::exchange(shortcutGesture_.pendingPress, std::nullopt);
  // A shorter press was a tap: the recording goes on until the next press.
  if (pressed && now - *pressed >= ShortcutGesture::kHoldThreshold - kClockRounding &&
      phase() == Phase::recording)
    stopRecording();
}

void Controller::toggle() {
  if (phase() == Phase::recording)
    stopRecording();
  else
    startDictation();
}

bool Controller::startDictation() {
  if (phase() != Phase::idle) return false;
  if (!engine) {
    showSettings();
    return false;
  }
  if (pasteLastTask_) {
    pasteLastTask_->cancel();
    pasteLastTask_.reset();
  }
  phase.set(Phase::requesting);
  offMainThread<bool>(microphoneRequest, [](Controller& c, std::optional<bool> granted, std::exception_ptr) {
    if (granted.value_or(false)) {
      c.beginRecording();
      return;
    }
    c.shortcutGesture_.pendingPress.reset();
    c.phase.set(Phase::idle);
    c.status.set(kMicrophoneRefused);
    c.showSettings();
  });
  return true;
}

void Controller::beginRecording() {
  auto attempt = std::make_shared<CaptureAttempt>();
  attempt->url = platform::paths::temporary() / ("quedra-" + platform::Uuid::random().string() + ".wav");
  // From here on the file names this dictation.
  recordingURL_ = attempt->url;
  attempt->onFailure = [loop = mainLoop, alive = std::weak_ptr<bool>(lifetime_), this,
                        url = attempt->url](std::exception_ptr error) {
    loop->post([alive, this, url, error] {
      if (alive.lock()) recordingFailed(error, url);
    });
  };
  if (const auto& chosen = microphoneChoice_->choice().chosenDevice()) {
    const auto connected = inputDevices->connected();
    if (std::any_of(connected.begin(), connected.end(),
                    [&](const InputDevice& d) { return d.uniqueID == chosen->uniqueID; }))
      attempt->device = chosen->uniqueID;
    else
      attempt->fallback = fallbackFrom(*chosen, *inputDevices);
  }
  startCapture(std::move(attempt));
}

void Controller::startCapture(std::shared_ptr<CaptureAttempt> attempt) {
  offMainThread<std::shared_ptr<AudioRecording>>(
      [starter = captureStarter, device = attempt->device, url = attempt->url,
       onFailure = attempt->onFailure] { return starter(device, url, onFailure); },
      [attempt](Controller& c, std::optional<std::shared_ptr<AudioRecording>> recording,
                std::exception_ptr error) {
        if (error)
          c.captureStartFailed(attempt, error);
        else
          c.captureStarted(*attempt, *recording);
      });
}

void Controller::captureStartFailed(std::shared_ptr<CaptureAttempt> attempt, std::exception_ptr error) {
  const bool current = recordingURL_ == attempt->url;
  // The chosen device went away while capture was starting: once, the system default.
  if (current && !attempt->retried && attempt->device && isDeviceUnavailable(error)) {
    attempt->retried = true;
    attempt->device.reset();
    const auto& chosen = microphoneChoice_->choice().chosenDevice();
    attempt->fallback = chosen ? std::optional(fallbackFrom(*chosen, *inputDevices)) : std::nullopt;
    startCapture(std::move(attempt));
    return;
  }
  if (!current) {
    // The dictation already ended; a capture that failed to start may have left its file.
    removeFile(attempt->url);
    return;
  }
  cleanRecording();
  phase.set(Phase::idle);
  status.set(errorText(error));
  showSettings();
}

void Controller::captureStarted(const CaptureAttempt& attempt, std::shared_ptr<AudioRecording> recording) {
  if (recordingURL_ != attempt.url) {
    // The dictation ended while capture was starting (a failure report, say). The file
    // the capture wrote belongs to nobody now.
    try {
      recording->stop();
    } catch (const std::exception&) {
    }
    removeFile(attempt.url);
    return;
  }
  recording_ = std::move(recording);
  microphoneFallback.set(attempt.fallback);
  startedAt_ = clock->now();
  peak_ = kPeakAtStart;
  seconds.set(0);
  level.set(0);
  phase.set(Phase::recording);
  status.set(attempt.fallback ? attempt.fallback->overlayStatus() : "Listening");
  startPreview(recording_);
  showOverlay();
  timer_ = mainLoop->schedule(kTickSeconds, kTickSeconds, 0,
                              weakly([](Controller& c) { c.recordingTick(c.clock->now()); }));
}

void Controller::recordingTick(platform::Date now) {
  if (phase() != Phase::recording || !recording_) return;
  const AudioLevels levels = recording_->levels();
  peak_ = std::max(peak_, levels.peak);
  float target = (levels.average - kLevelFloor) / -kLevelFloor;
  if (!(target > 0)) target = 0;  // also a level that is not a number
  if (target > 1) target = 1;
  const double current = level(), wanted = target;
  // Fast attack, slower release: a steady waveform without keeping a history.
  level.set(current + (wanted - current) * (wanted > current ? 0.75 : 0.3));
  seconds.set(
      static_cast<long>(std::trunc(now.secondsSinceReferenceDate - startedAt_.secondsSinceReferenceDate)));
  if (seconds() >= kAutomaticStopSeconds) stopRecording();
}

void Controller::cancelRecording() {
  if (phase() != Phase::recording && phase() != Phase::transcribing) return;
  if (transcriptionTask_) {
    transcriptionTask_->cancel();
    transcriptionTask_.reset();
  }
  cleanRecording();
  phase.set(Phase::idle);
  status.set("Cancelled");
  hideOverlaySoon();
}

void Controller::recordingFailed(std::exception_ptr error, const std::filesystem::path& url) {
  // A report from a recording that has already ended.
  if (recordingURL_ != url) return;
  cleanRecording();
  phase.set(Phase::idle);
  status.set("Recording failed: " + errorText(error));
  showSettings();
  hideOverlaySoon();
}

void Controller::startPreview(const std::shared_ptr<AudioRecording>& recording) {
  if (!livePreviewEnabled_ || !recording || !engine) return;
  std::shared_ptr<PreviewStreamer> streamer = engine->makePreview();
  if (!streamer) return;
  const platform::Uuid session = platform::Uuid::random();
  previewSession_ = session;
  // The text arrives on the preview's thread; only the current session's reaches the
  // overlay, on the main thread.
  preview_ = std::make_unique<LivePreview>(
      std::move(streamer), recording,
      [loop = mainLoop, alive = std::weak_ptr<bool>(lifetime_), this, session](const LivePreviewText& text) {
        loop->post([alive, this, session, shown = text.text()] {
          if (alive.lock() && previewSession_ == session) previewText.set(shown);
        });
      });
}

void Controller::endPreview() {
  if (auto preview = std::move(preview_)) preview->end();
  previewSession_.reset();
  previewText.set("");
}

}  // namespace quedra
