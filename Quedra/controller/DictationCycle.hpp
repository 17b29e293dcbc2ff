// The front half of a dictation: the hold-or-tap gesture, the microphone request, the
// temporary WAV and the capture start with its one fallback to the system default, the
// recording tick with its level and seconds, and the ways a dictation ends (stopped and
// handed to the transcription, cancelled, or failed). The recording's file names the
// dictation: a capture report for another file is stale and dropped, as is work that
// arrives once this object is gone.
//
// Thread-compatible: used on the main thread only; the microphone request and the capture
// start run on the background, capture failures are posted to the main loop.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quedra/capture/MicrophoneFallback.hpp"
#include "Quedra/controller/ControllerPhase.hpp"
#include "Quedra/runtime/Observable.hpp"
#include "Quedra/shortcuts/ShortcutGesture.hpp"
#include "platform/core/Date.hpp"

namespace quedra {

class AudioRecording;
class DictationPreview;
class EarlyTranscription;
class EarlyTranscriptionFeed;
class MicrophonePreference;
class PasteLast;
class Timer;
class Transcription;
class TranscriptionEngine;
class WindowPresenter;
struct ControllerServices;

class DictationCycle {
 public:
  // What the cycle reads and writes of its owner; every part must outlive this object.
  // The services (the shortcut clock, the microphone request, the capture starter, the
  // input devices, the background, the main loop and the clock) are read at each step.
  struct Context {
    const ControllerServices& services;
    Observable<ControllerPhase>& phase;
    Observable<std::string>& status;
    // 0...1, the smoothed input level while recording.
    Observable<double>& level;
    // Whole seconds since the capture started.
    Observable<long>& seconds;
    Observable<std::optional<MicrophoneFallback>>& microphoneFallback;
    // While the Settings page captures a new shortcut, the hot key starts nothing.
    const Observable<bool>& capturingShortcut;
    // The engine of the loaded model; nullptr while none is loaded.
    const std::shared_ptr<TranscriptionEngine>& engine;
    MicrophonePreference& microphoneChoice;
    WindowPresenter& windows;
    DictationPreview& preview;
    Transcription& transcription;
    // Cancelled as a dictation starts.
    PasteLast& pasteLast;
  };

  explicit DictationCycle(Context context);
  ~DictationCycle();
  DictationCycle(const DictationCycle&) = delete;
  DictationCycle& operator=(const DictationCycle&) = delete;

  // The hot key's press and release: a hold records until the release, a tap until the
  // next press.
  void shortcutPressed();
  void shortcutReleased();
  // Stops a recording, or starts a dictation.
  void toggle();
  // Asks for the microphone and then starts the capture; false when not idle or no model
  // is loaded (which shows the main window).
  bool startDictation();
  // Stops the capture and hands the recording to the transcription; `note` (when not empty)
  // leads every status of that transcription.
  void stop(const std::string& note = {});
  // Ends a recording or transcription without text.
  void cancel();
  // Stops and discards whatever belongs to the current recording, ignoring errors.
  void cleanRecording();

  // ---- State visible to tests ----------------------------------------------------------
  const std::optional<std::filesystem::path>& recordingURL() const { return recordingURL_; }
  const ShortcutGesture& shortcutGesture() const { return gesture_; }
  const std::shared_ptr<AudioRecording>& recording() const { return recording_; }
  float peak() const { return peak_; }
  platform::Date startedAt() const { return startedAt_; }

 private:
  struct CaptureAttempt;

  // Runs `work` on the background and then `then` with its result (or its exception) on
  // the main thread, unless this object is gone by then.
  template <typename T>
  void offMainThread(std::function<T()> work,
                     std::function<void(DictationCycle&, std::optional<T>, std::exception_ptr)> then);
  // Runs `work` with this object unless it has been destroyed meanwhile.
  std::function<void()> weakly(std::function<void(DictationCycle&)> work);
  void beginRecording();
  void startCapture(std::shared_ptr<CaptureAttempt> attempt);
  void captureStartFailed(std::shared_ptr<CaptureAttempt> attempt, std::exception_ptr error);
  void captureStarted(const CaptureAttempt& attempt, std::shared_ptr<AudioRecording> recording);
  void recordingTick(platform::Date now);
  void recordingFailed(std::exception_ptr error, const std::filesystem::path& url);
  // Cancels the engine's early work on the recording, if any, and releases it on the
  // background.
  void dropEarlyWork();

  Context context_;
  std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
  ShortcutGesture gesture_;
  std::shared_ptr<AudioRecording> recording_;
  // The engine's work on the recording while it is recorded.
  std::unique_ptr<EarlyTranscriptionFeed> early_;
  std::optional<std::filesystem::path> recordingURL_;
  std::unique_ptr<Timer> timer_;
  platform::Date startedAt_;
  float peak_ = -160;
};

}  // namespace quedra
