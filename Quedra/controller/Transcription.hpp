// The back half of a dictation: the speech gate, the engine run on the background,
// normalization with its fallback to the raw text, the hand-over to the delivery road,
// and the clean-up that always removes the temporary file. One transcription runs at a
// time; a result whose task was cancelled (or that arrives once this object is gone)
// changes nothing.
//
// Thread-compatible: used on the main thread only; the engine runs on the background.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Quedra/controller/ControllerPhase.hpp"
#include "Quedra/runtime/Observable.hpp"
#include "platform/core/Date.hpp"

namespace quedra {

class CancellableTask;
class EarlyTranscription;
class TranscriptDelivery;
class TranscriptionEngine;
class WindowPresenter;
struct ControllerServices;

class Transcription {
 public:
  // What the transcription reads and writes of its owner; every part must outlive this
  // object. The services (the background, the main loop, the clock, the normalizer, the
  // diagnostic sink and delivery's dependencies) are read at each step.
  struct Context {
    const ControllerServices& services;
    Observable<ControllerPhase>& phase;
    Observable<std::string>& status;
    const Observable<std::string>& language;
    // Named in normalization diagnostics.
    const Observable<std::string>& loadedModel;
    // The engine of the loaded model; nullptr while none is loaded.
    const std::shared_ptr<TranscriptionEngine>& engine;
    WindowPresenter& windows;
    TranscriptDelivery& delivery;
  };

  // One stopped recording: its temporary file (removed when the work ends), its length
  // in seconds, its loudest level in decibels, and what leads every status of its
  // transcription ("Audio input was interrupted · " after the input went away; else empty).
  struct Recorded {
    std::filesystem::path url;
    double duration = 0;
    float peak = 0;
    std::string note;
  };

  explicit Transcription(Context context);
  // Cancels the transcription in flight and removes the recordings whose work has not
  // ended: quitting mid-transcription leaves no audio in the temporary folder.
  ~Transcription();
  Transcription(const Transcription&) = delete;
  Transcription& operator=(const Transcription&) = delete;

  // Enters the transcribing phase and starts on `recorded` in the next turn of the main
  // loop, taking what the engine did while it was recorded (`early`, finished; may be
  // null). Ends with the phase idle again, unless cancelled.
  void begin(Recorded recorded, std::shared_ptr<EarlyTranscription> early = nullptr);
  // Cancels the transcription in flight, if any; whoever cancels sets the phase.
  void cancel();
  // Reports a normalization failure of `category` to the diagnostic sink.
  void emitNormalizationDiagnostic(const std::string& category);
  // The transcription in flight; nullptr while none runs.
  const std::shared_ptr<CancellableTask>& task() const { return task_; }

 private:
  // One recording on its way to text: the task it belongs to, what was recorded and when
  // its transcription began.
  struct Job {
    std::shared_ptr<CancellableTask> task;
    Recorded recorded;
    std::shared_ptr<EarlyTranscription> early;
    platform::Date start{};
  };

  void transcribe(Job job);
  void transcribed(const Job& job, std::optional<std::string> text, std::exception_ptr error);
  void finish(const std::shared_ptr<CancellableTask>& task, const std::filesystem::path& url);

  Context context_;
  std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
  std::shared_ptr<CancellableTask> task_;
  // The recordings begun and not yet finished, cancelled ones included: the engine may
  // still read them.
  std::set<std::filesystem::path> unfinished_;
};

}  // namespace quedra
