#include "Quedra/controller/Transcription.hpp"

#include <optional>

#include "Quedra/capture/DictationFiles.hpp"
#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/ErrorText.hpp"
#include "Quedra/controller/TranscriptDelivery.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/controller/detail/OffMainThread.hpp"
#include "Quedra/core/CancellationError.hpp"
#include "Quedra/runtime/BackgroundWork.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/speech/EarlyTranscription.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/stores/NormalizationFailure.hpp"
#include "Quedra/stores/TextNormalizing.hpp"
#include "platform/core/BundleInfo.hpp"
#include "platform/ml/RaisedPriority.hpp"

namespace quedra {
namespace {

// The speech gate: shorter recordings, or ones never louder than this, hold no speech.
constexpr double kMinimumDurationWithoutEngine = 0.25;
constexpr float kSpeechPeak = -55;
// Durations are differences of large date values; a recording exactly as long as the
// minimum must pass.
constexpr double kClockRounding = 1e-6;

}  // namespace

Transcription::Transcription(Context context) : context_(context) {}

Transcription::~Transcription() {
  // Work still running on the background finds its task cancelled and changes nothing.
  if (task_) task_->cancel();
  for (const auto& url : unfinished_) dictation_files::remove(url);
}

void Transcription::begin(Recorded recorded, std::shared_ptr<EarlyTranscription> early) {
  context_.phase.set(ControllerPhase::transcribing);
  context_.status.set(recorded.note + "Transcribing\u2026");
  auto task = std::make_shared<CancellableTask>();
  task_ = task;
  unfinished_.insert(recorded.url);
  context_.services.mainLoop->post(
      [alive = std::weak_ptr<bool>(lifetime_), this,
       job = Job{.task = task, .recorded = std::move(recorded), .early = std::move(early)}]() mutable {
        if (alive.lock()) transcribe(std::move(job));
      });
}

void Transcription::cancel() {
  if (!task_) return;
  task_->cancel();
  task_.reset();
}

void Transcription::transcribe(Job job) {
  std::shared_ptr<EarlyTranscription> early = std::move(job.early);
  // Released on the background: the last reference may wait for a model call to wind down.
  const auto drop = [&] {
    if (!early) return;
    early->cancel();
    context_.services.background->run([early = std::move(early)]() mutable { early.reset(); });
  };
  const auto& task = job.task;
  const auto& url = job.recorded.url;
  const double duration = job.recorded.duration;
  const float peak = job.recorded.peak;
  const auto& engine = context_.engine;
  if (task->isCancelled()) {
    drop();
    return finish(task, url);
  }
  const double minimum = engine ? engine->minimumRecordingDuration() : kMinimumDurationWithoutEngine;
  const bool noSpeech = duration < minimum - kClockRounding || peak <= kSpeechPeak;
  if (noSpeech || !engine) {
    drop();
    if (noSpeech) context_.status.set(job.recorded.note + "No speech detected");
    return finish(task, url);
  }
  const auto& services = context_.services;
  job.start = services.clock->now();
  detail::offMainThread<std::string>(
      *services.background, services.mainLoop,
      [engine = engine, url = url, language = context_.language(), stop = task->token(),
       early = std::move(early), &background = *services.background,
       raise = services.threadPriorityRaiser]() mutable {
        // Released in a job of its own: the text does not wait for an early window that
        // is still winding down on a thread below normal priority. The work is referred to,
        // not owned: this job runs on it, and it waits for its jobs before it goes.
        struct Release {
          std::shared_ptr<EarlyTranscription>& early;
          BackgroundWork& background;
          ~Release() {
            if (early) background.run([early = std::move(early)]() mutable { early.reset(); });
          }
        } release{early, background};
        // The user waits for this run: while other processes keep cores busy, above their
        // priority where the desktop grants it, so that they delay the text little.
        const auto raised = platform::RaisedPriority::whileOthersHoldCores(raise);
        return engine->transcribeRecorded(url, language, stop, early);
      },
      [alive = std::weak_ptr<bool>(lifetime_), this, job](std::optional<std::string> text,
                                                          std::exception_ptr error) {
        if (alive.lock()) transcribed(job, std::move(text), error);
      });
}

void Transcription::transcribed(const Job& job, std::optional<std::string> text, std::exception_ptr error) {
  const auto& task = job.task;
  const auto& url = job.recorded.url;
  auto done = [alive = std::weak_ptr<bool>(lifetime_), this, task = task,
               url = url](std::optional<PasteTarget::Outcome>) {
    if (alive.lock()) finish(task, url);
  };
  auto fail = [&](std::exception_ptr failure) {
    // A cancelled task leaves everything to whoever cancelled it.
    if (!task->isCancelled()) {
      context_.status.set(job.recorded.note + "Transcription failed: " + errorText(failure));
      context_.windows.showSettings();
    }
    finish(task, url);
  };
  if (task->isCancelled()) return fail(std::make_exception_ptr(CancellationError()));
  if (error) return fail(error);
  auto deliverAs = [&](std::string delivered, bool normalizationFailed) {
    TranscriptDelivery::Request request;
    request.text = std::move(delivered);
    request.start = job.start;
    request.dependencies = context_.services.delivery;
    request.normalizationFailed = normalizationFailed;
    request.note = job.recorded.note;
    request.newDictation = TranscriptDelivery::NewDictation{job.recorded.duration};
    request.task = task;
    request.done = done;
    context_.delivery.deliver(std::move(request));
  };
  if (text->empty()) return deliverAs("", false);
  try {
    return deliverAs(context_.services.normalizer->normalize(*text), false);
  } catch (const CancellationError&) {
    return fail(std::current_exception());
  } catch (const NormalizationFailure& failure) {
    emitNormalizationDiagnostic(failure.name());
  } catch (const std::exception&) {
    emitNormalizationDiagnostic("unknown");
  }
  deliverAs(*text, true);
}

void Transcription::finish(const std::shared_ptr<CancellableTask>& task, const std::filesystem::path& url) {
  dictation_files::remove(url);
  unfinished_.erase(url);
  if (task->isCancelled()) return;
  if (task_ == task) task_.reset();
  context_.phase.set(ControllerPhase::idle);
  context_.windows.hideOverlaySoon();
}

void Transcription::emitNormalizationDiagnostic(const std::string& category) {
  context_.services.diagnosticSink({platform::BundleInfo::main().shortVersion.value_or("unversioned"),
                                    context_.loadedModel(), "normalization", category});
}

}  // namespace quedra
