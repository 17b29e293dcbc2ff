#include "Quedra/controller/DictationCycle.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Quedra/capture/AudioRecording.hpp"
#include "Quedra/capture/CaptureError.hpp"
#include "Quedra/capture/DictationFiles.hpp"
#include "Quedra/capture/InputDevices.hpp"
#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/DictationPreview.hpp"
#include "Quedra/controller/ErrorText.hpp"
#include "Quedra/controller/PasteLast.hpp"
#include "Quedra/controller/Transcription.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/controller/detail/OffMainThread.hpp"
#include "Quedra/runtime/BackgroundWork.hpp"
#include "Quedra/runtime/MainLoop.hpp"
#include "Quedra/speech/EarlyTranscriptionFeed.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"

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

bool isCaptureError(const std::exception_ptr& error, CaptureError::Code code) {
  try {
    std::rethrow_exception(error);
  } catch (const CaptureError& capture) {
    return capture.code() == code;
  } catch (...) {
    return false;
  }
}

// The note for a chosen device that is not recorded from, naming the system default.
MicrophoneFallback fallbackFrom(const InputDevice& chosen, const InputDevices& devices) {
  const auto fallback = devices.systemDefault();
  return {chosen.name, fallback ? std::optional(fallback->name) : std::nullopt};
}

void removeFile(const std::filesystem::path& file) { dictation_files::remove(file); }

// Stops `recording` (when there is one; a failure to stop changes nothing now) and removes
// `file` (when given): the dictation they belonged to is over.
void discard(const std::shared_ptr<AudioRecording>& recording,
             const std::optional<std::filesystem::path>& file) {
  if (recording) {
    try {
      recording->stop();
    } catch (const std::exception&) {
    }
  }
  if (file) removeFile(*file);
}

}  // namespace

// One dictation's way to a running capture: its file, the device asked for, the note to
// show when the chosen device was not used, and whether the fallback was tried.
struct DictationCycle::CaptureAttempt {
  std::filesystem::path url;
  std::optional<std::string> device;
  std::optional<MicrophoneFallback> fallback;
  ControllerServices::CaptureFailureHandler onFailure;
  bool retried = false;
};

DictationCycle::DictationCycle(Context context) : context_(context) {}

DictationCycle::~DictationCycle() {
  // Quitting mid-dictation ends the capture and leaves no audio in the temporary folder.
  discard(recording_, recordingURL_);
}

template <typename T>
void DictationCycle::offMainThread(
    std::function<T()> work,
    std::function<void(DictationCycle&, std::optional<T>, std::exception_ptr)> then) {
  // Both are taken here, on the main thread: the job must not read this object's fields.
  auto deliver = [alive = std::weak_ptr<bool>(lifetime_), this, then = std::move(then)](
                     std::optional<T> value, std::exception_ptr error) {
    if (alive.lock()) then(*this, std::move(value), std::move(error));
  };
  const auto& services = context_.services;
  detail::offMainThread<T>(*services.background, services.mainLoop, std::move(work), std::move(deliver));
}

std::function<void()> DictationCycle::weakly(std::function<void(DictationCycle&)> work) {
  return [alive = std::weak_ptr<bool>(lifetime_), this, work = std::move(work)] {
    if (alive.lock()) work(*this);
  };
}

void DictationCycle::shortcutPressed() {
  if (context_.capturingShortcut()) return;
  const double now = context_.services.shortcutClock();
  // Key repeat, or a second press without a release.
  if (gesture_.keyIsDown) return;
  gesture_.keyIsDown = true;
  if (context_.phase() == ControllerPhase::recording) {
    gesture_.pendingPress.reset();
    stop();
    return;
  }
  gesture_.pendingPress = now;
  if (!startDictation()) gesture_.pendingPress.reset();
}

void DictationCycle::shortcutReleased() {
  const double now = context_.services.shortcutClock();
  if (!gesture_.keyIsDown) return;
  gesture_.keyIsDown = false;
  const auto pressed = std::exchange(gesture_.pendingPress, std::nullopt);
  // A shorter press was a tap: the recording goes on until the next press.
  if (pressed && now - *pressed >= ShortcutGesture::kHoldThreshold - kClockRounding &&
      context_.phase() == ControllerPhase::recording)
    stop();
}

void DictationCycle::toggle() {
  if (context_.phase() == ControllerPhase::recording)
    stop();
  else
    startDictation();
}

bool DictationCycle::startDictation() {
  if (context_.phase() != ControllerPhase::idle) return false;
  if (!context_.engine) {
    context_.windows.showSettings();
    return false;
  }
  context_.pasteLast.cancel();
  context_.phase.set(ControllerPhase::requesting);
  offMainThread<bool>(context_.services.microphoneRequest,
                      [](DictationCycle& d, std::optional<bool> granted, std::exception_ptr) {
                        if (granted.value_or(false)) {
                          d.beginRecording();
                          return;
                        }
                        d.gesture_.pendingPress.reset();
                        d.context_.phase.set(ControllerPhase::idle);
                        d.context_.status.set(kMicrophoneRefused);
                        d.context_.windows.showSettings();
                      });
  return true;
}

void DictationCycle::beginRecording() {
  const auto& services = context_.services;
  auto attempt = std::make_shared<CaptureAttempt>();
  attempt->url = dictation_files::make();
  // From here on the file names this dictation; it goes with the process, however that ends.
  recordingURL_ = attempt->url;
  dictation_files::removeAtExit(attempt->url);
  attempt->onFailure = [loop = services.mainLoop, alive = std::weak_ptr<bool>(lifetime_), this,
                        url = attempt->url](std::exception_ptr error) {
    loop->post([alive, this, url, error] {
      if (alive.lock()) recordingFailed(error, url);
    });
  };
  if (const auto& chosen = context_.microphoneChoice.choice().chosenDevice()) {
    const auto connected = services.inputDevices->connected();
    if (std::any_of(connected.begin(), connected.end(),
                    [&](const InputDevice& d) { return d.uniqueID == chosen->uniqueID; }))
      attempt->device = chosen->uniqueID;
    else
      attempt->fallback = fallbackFrom(*chosen, *services.inputDevices);
  }
  startCapture(std::move(attempt));
}

void DictationCycle::startCapture(std::shared_ptr<CaptureAttempt> attempt) {
  offMainThread<std::shared_ptr<AudioRecording>>(
      [starter = context_.services.captureStarter, device = attempt->device, url = attempt->url,
       onFailure = attempt->onFailure] { return starter(device, url, onFailure); },
      [attempt](DictationCycle& d, std::optional<std::shared_ptr<AudioRecording>> recording,
                std::exception_ptr error) {
        if (error)
          d.captureStartFailed(attempt, error);
        else
          d.captureStarted(*attempt, *recording);
      });
}

void DictationCycle::captureStartFailed(std::shared_ptr<CaptureAttempt> attempt, std::exception_ptr error) {
  const bool current = recordingURL_ == attempt->url;
  // The chosen device went away while capture was starting: once, the system default.
  if (current && !attempt->retried && attempt->device &&
      isCaptureError(error, CaptureError::Code::deviceUnavailable)) {
    attempt->retried = true;
    attempt->device.reset();
    const auto& chosen = context_.microphoneChoice.choice().chosenDevice();
    attempt->fallback =
        chosen ? std::optional(fallbackFrom(*chosen, *context_.services.inputDevices)) : std::nullopt;
    startCapture(std::move(attempt));
    return;
  }
  if (!current) {
    // The dictation already ended; a capture that failed to start may have left its file.
    removeFile(attempt->url);
    return;
  }
  cleanRecording();
  context_.phase.set(ControllerPhase::idle);
  context_.status.set(errorText(error));
  context_.windows.showSettings();
}

void DictationCycle::captureStarted(const CaptureAttempt& attempt,
                                    std::shared_ptr<AudioRecording> recording) {
  if (recordingURL_ != attempt.url) {
    // The dictation ended while capture was starting (a failure report, say). The file
    // the capture wrote belongs to nobody now.
    discard(recording, attempt.url);
    return;
  }
  const auto& services = context_.services;
  recording_ = std::move(recording);
  context_.microphoneFallback.set(attempt.fallback);
  startedAt_ = services.clock->now();
  peak_ = kPeakAtStart;
  context_.seconds.set(0);
  context_.level.set(0);
  context_.phase.set(ControllerPhase::recording);
  context_.status.set(attempt.fallback ? attempt.fallback->overlayStatus() : "Listening");
  context_.preview.start(recording_);
  early_ = std::make_unique<EarlyTranscriptionFeed>(
      context_.engine ? context_.engine->startEarly(services.threadPriorityRaiser) : nullptr, recording_);
  context_.windows.showOverlay();
  timer_ = services.mainLoop->schedule(kTickSeconds, kTickSeconds, 0, weakly([](DictationCycle& d) {
                                         d.recordingTick(d.context_.services.clock->now());
                                       }));
}

void DictationCycle::recordingTick(platform::Date now) {
  if (context_.phase() != ControllerPhase::recording || !recording_) return;
  const AudioLevels levels = recording_->levels();
  peak_ = std::max(peak_, levels.peak);
  float target = (levels.average - kLevelFloor) / -kLevelFloor;
  if (!(target > 0)) target = 0;  // also a level that is not a number
  if (target > 1) target = 1;
  const double current = context_.level(), wanted = target;
  // Fast attack, slower release: a steady waveform without keeping a history.
  context_.level.set(current + (wanted - current) * (wanted > current ? 0.75 : 0.3));
  context_.seconds.set(
      static_cast<long>(std::trunc(now.secondsSinceReferenceDate - startedAt_.secondsSinceReferenceDate)));
  if (context_.seconds() >= kAutomaticStopSeconds) stop();
}

void DictationCycle::stop(const std::string& note) {
  const double duration =
      context_.services.clock->now().secondsSinceReferenceDate - startedAt_.secondsSinceReferenceDate;
  context_.preview.end();
  gesture_.pendingPress.reset();
  timer_.reset();
  if (auto recording = std::exchange(recording_, nullptr)) {
    try {
      recording->stop();
    } catch (...) {
      dropEarlyWork();
      if (recordingURL_)
        recordingFailed(std::current_exception(), *recordingURL_);
      else
        context_.phase.set(ControllerPhase::idle);
      return;
    }
  }
  if (!recordingURL_) {
    dropEarlyWork();
    context_.phase.set(ControllerPhase::idle);
    return;
  }
  // The file is complete and every sample has reached the early work.
  std::shared_ptr<EarlyTranscription> early = early_ ? early_->finish() : nullptr;
  early_.reset();
  // The transcription owns the file from here on, so a new dictation may start as soon
  // as idle.
  const std::filesystem::path url = *std::exchange(recordingURL_, std::nullopt);
  context_.transcription.begin({.url = url, .duration = duration, .peak = peak_, .note = note},
                               std::move(early));
}

void DictationCycle::cancel() {
  const auto phase = context_.phase();
  if (phase != ControllerPhase::recording && phase != ControllerPhase::transcribing) return;
  context_.transcription.cancel();
  cleanRecording();
  context_.phase.set(ControllerPhase::idle);
  context_.status.set("Cancelled");
  context_.windows.hideOverlaySoon();
}

void DictationCycle::recordingFailed(std::exception_ptr error, const std::filesystem::path& url) {
  // A report from a recording that has already ended.
  if (recordingURL_ != url) return;
  // The sound server went away or the microphone was unplugged: what was said up to then
  // is in the file, and is the user's to keep.
  if (context_.phase() == ControllerPhase::recording && recording_ &&
      isCaptureError(error, CaptureError::Code::interrupted))
    return stop(errorText(error) + " \u00B7 ");
  cleanRecording();
  context_.phase.set(ControllerPhase::idle);
  context_.status.set("Recording failed: " + errorText(error));
  context_.windows.showSettings();
  context_.windows.hideOverlaySoon();
}

void DictationCycle::dropEarlyWork() {
  if (!early_) return;
  std::shared_ptr<EarlyTranscription> early = early_->cancel();
  early_.reset();
  if (early) context_.services.background->run([early = std::move(early)]() mutable { early.reset(); });
}

void DictationCycle::cleanRecording() {
  context_.preview.end();
  dropEarlyWork();
  gesture_.pendingPress.reset();
  timer_.reset();
  discard(std::exchange(recording_, nullptr), std::exchange(recordingURL_, std::nullopt));
}

}  // namespace quedra
