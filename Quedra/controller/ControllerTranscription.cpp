// The back half of a dictation: stopping the capture, the speech gate, transcription on
// the background, normalization with its fallback to the raw text, and the clean-up that
// always removes the temporary file.
#include <system_error>

#include "Quedra/capture/AudioRecording.hpp"
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/ErrorText.hpp"
#include "Quedra/controller/detail/ControllerOffMainThread.hpp"
#include "Quedra/core/CancellationError.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/stores/NormalizationFailure.hpp"
#include "Quedra/stores/TextNormalizing.hpp"
#include "platform/core/BundleInfo.hpp"

namespace quedra {
namespace {

// The speech gate: shorter recordings, or ones never louder than this, hold no speech.
constexpr double kMinimumDurationWithoutEngine = 0.25;
constexpr float kSpeechPeak = -55;
// Durations are differences of large date values; a recording exactly as long as the
// minimum must pass.
constexpr double kClockRounding = 1e-6;

}  // namespace

void Controller::stopRecording() {
  const double duration = clock->now().secondsSinceReferenceDate - startedAt_.secondsSinceReferenceDate;
  endPreview();
  shortcutGesture_.pendingPress.reset();
  timer_.reset();
  if (auto recording = std::exchange(recording_, nullptr)) {
    try {
      recording->stop();
    } catch (...) {
      if (recordingURL_)
        recordingFailed(std::current_exception(), *recordingURL_);
      else
        phase.set(Phase::idle);
      return;
    }
  }
  if (!recordingURL_) {
    phase.set(Phase::idle);
    return;
  }
  // The task owns the file from here on, so a new dictation may start as soon as idle.
  const std::filesystem::path url = *std::exchange(recordingURL_, std::nullopt);
  phase.set(Phase::transcribing);
  status.set("Transcribing\u2026");
  auto task = std::make_shared<CancellableTask>();
  transcriptionTask_ = task;
  mainLoop->post(weakly([job = Transcription{.task = task, .url = url, .duration = duration}](Controller& c) {
    c.transcribe(job);
  }));
}

void Controller::transcribe(Transcription job) {
  const auto& [task, url, duration, start] = job;
  if (task->isCancelled()) return finishTranscription(task, url);
  const double minimum = engine ? engine->minimumRecordingDuration() : kMinimumDurationWithoutEngine;
  if (duration < minimum - kClockRounding || peak_ <= kSpeechPeak) {
    status.set("No speech detected");
    return finishTranscription(task, url);
  }
  if (!engine) return finishTranscription(task, url);
  job.start = clock->now();
  offMainThread<std::string>([engine = engine, url = url, language = language(),
                              stop = task->token()] { return engine->transcribe(url, language, stop); },
                             [job](Controller& c, std::optional<std::string> text, std::exception_ptr error) {
                               c.transcribed(job, std::move(text), error);
                             });
}

void Controller::transcribed(const Transcription& job, std::optional<std::string> text,
                             std::exception_ptr error) {
  const auto& [task, url, duration, start] = job;
  auto finish = [this, task = task, url = url](std::optional<PasteTarget::Outcome>) {
    finishTranscription(task, url);
  };
  auto fail = [&](std::exception_ptr failure) {
    // A cancelled task leaves everything to whoever cancelled it.
    if (!task->isCancelled()) {
      status.set("Transcription failed: " + errorText(failure));
      showSettings();
    }
    finishTranscription(task, url);
  };
  if (task->isCancelled()) return fail(std::make_exception_ptr(CancellationError()));
  if (error) return fail(error);
  auto deliverAs = [&](std::string delivered, bool normalizationFailed) {
    DeliveryRequest request;
    request.text = std::move(delivered);
    request.start = start;
    request.dependencies = delivery;
    request.normalizationFailed = normalizationFailed;
    request.newDictation = NewDictation{duration};
    request.task = task;
    request.done = finish;
    deliverTranscript(std::move(request));
  };
  if (text->empty()) return deliverAs("", false);
  try {
    return deliverAs(normalizer->normalize(*text), false);
  } catch (const CancellationError&) {
    return fail(std::current_exception());
  } catch (const NormalizationFailure& failure) {
    emitNormalizationDiagnostic(failure.name());
  } catch (const std::exception&) {
    emitNormalizationDiagnostic("unknown");
  }
  deliverAs(*text, true);
}

void Controller::finishTranscription(const std::shared_ptr<CancellableTask>& task,
                                     const std::filesystem::path& url) {
  std::error_code ignored;
  std::filesystem::remove(url, ignored);
  if (task->isCancelled()) return;
  if (transcriptionTask_ == task) transcriptionTask_.reset();
  phase.set(Phase::idle);
  hideOverlaySoon();
}

void Controller::emitNormalizationDiagnostic(const std::string& category) {
  diagnosticSink({platform::BundleInfo::main().shortVersion.value_or("unversioned"), loadedModel(),
                  "normalization", category});
}

}  // namespace quedra
