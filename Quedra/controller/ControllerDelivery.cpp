// Delivering a transcript: the clipboard first, so the text is never lost; then, when
// automatic paste is on or a paste was asked for, the frontmost other application's text
// input, after the user has let go of modifier keys. Also Paste Last, and the record of
// a delivered dictation in the history and the statistics.
#include <cstdio>

#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/controller/Controller.hpp"
#include "Quedra/runtime/MainLoop.hpp"
#include "Quedra/delivery/PasteboardWriting.hpp"
#include "Quedra/shortcuts/ShortcutKeys.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Quedra/stores/WordCount.hpp"
#include "platform/desktop/Keyboard.hpp"

namespace quedra {
namespace {

using Outcome = PasteTarget::Outcome;

// The wait for modifier keys: up to this many checks, this far apart (about 2 s).
constexpr int kModifierChecks = 40;
constexpr double kModifierCheckSeconds = 0.05;

std::string elapsedText(platform::Date start, platform::Date now) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1fs", now.secondsSinceReferenceDate - start.secondsSinceReferenceDate);
  return text;
}

const char* outcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::permissionMissing: return "Copied \u00B7 enable Accessibility to paste";
    case Outcome::modifiersHeld: return "Copied \u00B7 release shortcut keys and use Ctrl+V";
    case Outcome::sent:
    case Outcome::unavailable: break;
  }
  return "Copied \u00B7 Ctrl+V to paste";
}

}  // namespace

// One delivery in flight, kept by the controller until it has finished.
struct Controller::Delivery {
  std::string text;
  DeliveryDependencies dependencies;
  std::string prefix;   // "Normalization unavailable · " after a failed normalization
  std::string elapsed;  // the time shown, measured once after the clipboard write
  std::optional<NewDictation> newDictation;
  std::optional<DestinationApp> destination;
  std::shared_ptr<CancellableTask> task;
  std::function<void(std::optional<Outcome>)> done;
  std::optional<PasteTarget> target;
  std::unique_ptr<Timer> wait;
};

void Controller::deliverTranscript(const std::string& text, platform::Date start,
                                   const DeliveryDependencies& dependencies, bool normalizationFailed,
                                   bool pasteRequested, std::optional<NewDictation> newDictation,
                                   std::shared_ptr<CancellableTask> task,
                                   std::function<void(std::optional<Outcome>)> done) {
  auto answer = [&](std::optional<Outcome> outcome) {
    if (done) done(outcome);
  };
  if (task->isCancelled()) return answer(std::nullopt);
  if (text.empty()) {
    status.set("No speech detected");
    return answer(std::nullopt);
  }
  auto run = std::make_shared<Delivery>();
  run->text = text;
  run->dependencies = dependencies;
  run->prefix = normalizationFailed ? "Normalization unavailable \u00B7 " : "";
  run->newDictation = newDictation;
  run->task = std::move(task);
  run->done = std::move(done);
  deliveries_.insert(run);

  const bool copied = dependencies.pasteboard->setTranscript(text);
  // From here on the text counts as delivered: every way out records a new dictation.
  if (newDictation) run->destination = dependencies.frontmostApp();
  run->elapsed = elapsedText(start, clock->now());
  if (!copied) {
    // A paste now would insert whatever the clipboard held before.
    return settleDelivery(run, run->prefix + "Could not copy to the clipboard \u00B7 " + run->elapsed);
  }
  if (!autoPaste() && !pasteRequested)
    return settleDelivery(run, run->prefix + "Copied \u00B7 " + run->elapsed + " \u00B7 Ctrl+V to paste");
  if (!dependencies.permissionChecker()) return finishDelivery(run, Outcome::permissionMissing);
  run->target = dependencies.targetResolver();
  if (!run->target || !run->target->isEligible) return finishDelivery(run, Outcome::unavailable);
  if (!dependencies.permissionChecker()) return finishDelivery(run, Outcome::permissionMissing);
  if (run->task->isCancelled()) return finishDelivery(run, Outcome::unavailable);
  if (dependencies.modifiersChecker) {
    dependencies.modifiersChecker([alive = std::weak_ptr<bool>(lifetime_), this, weakRun = std::weak_ptr(run)](bool released) {
      const auto current = weakRun.lock();
      if (!alive.lock() || !current) return;
      if (released)
        paste(current);
      else
        finishDelivery(current, Outcome::modifiersHeld);
    });
    return;
  }
  waitForModifiers(run, 1);
}

void Controller::waitForModifiers(std::shared_ptr<Delivery> run, int check) {
  if (run->task->isCancelled()) return finishDelivery(run, Outcome::modifiersHeld);
  if (!run->dependencies.modifierKeysDown()) return paste(run);
  run->wait = mainLoop->schedule(kModifierCheckSeconds, 0, 0,
                                 weakly([weakRun = std::weak_ptr(run), check](Controller& c) {
                                   const auto current = weakRun.lock();
                                   if (!current) return;
                                   // After the last wait the keys are not checked again.
                                   if (check == kModifierChecks)
                                     c.finishDelivery(current, Outcome::modifiersHeld);
                                   else
                                     c.waitForModifiers(current, check + 1);
                                 }));
}

void Controller::paste(std::shared_ptr<Delivery> run) {
  if (run->task->isCancelled()) return finishDelivery(run, Outcome::unavailable);
  const PasteTarget& target = *run->target;
  if (const auto& poster = run->dependencies.eventPoster) {
    poster(KeyboardEvent{KeyboardEvent::kVKey, true, KeyboardEvent::kCommandFlag}, target.pid);
    poster(KeyboardEvent{KeyboardEvent::kVKey, false, KeyboardEvent::kCommandFlag}, target.pid);
    return finishDelivery(run, Outcome::sent);
  }
  // The keys go to whatever window has the focus, so they are sent only while the
  // target's window still has it.
  const auto key = shortcut_keys::byCode(KeyboardEvent::kVKey);
  const bool sent = platform::desktop::sendControlKeystroke(target.window, key->keysym) ==
                    platform::desktop::KeystrokeResult::sent;
  finishDelivery(run, sent ? Outcome::sent : Outcome::unavailable);
}

void Controller::finishDelivery(std::shared_ptr<Delivery> run, Outcome outcome) {
  run->wait.reset();
  if (run->task->isCancelled()) return settleDelivery(run, std::nullopt);
  const auto& dependencies = run->dependencies;
  std::string text;
  if (outcome == Outcome::sent) {
    const auto name = dependencies.destinationName(run->target->pid);
    text = name ? "Paste sent to " + *name : "Paste sent";
  } else if (dependencies.quedraIsFrontmost()) {
    // The user is looking at this application's own window: the copy is the success.
    text = "Transcribed \u00B7 copied to the clipboard";
  } else {
    text = outcomeText(outcome);
  }
  settleDelivery(run, run->prefix + text + " \u00B7 " + run->elapsed, outcome);
}

void Controller::settleDelivery(std::shared_ptr<Delivery> run, std::optional<std::string> finalStatus,
                                std::optional<Outcome> outcome) {
  // A cancelled delivery never overwrites a status that a later dictation may have set.
  const bool cancelled = run->task->isCancelled();
  if (!cancelled && finalStatus) status.set(*finalStatus);
  recordCompletion(*run);
  deliveries_.erase(run);
  if (run->done) run->done(cancelled ? std::nullopt : outcome);
}

void Controller::recordCompletion(const Delivery& run) {
  if (!run.newDictation) return;
  const auto words = countWords(run.text);
  const platform::Date date = clock->now();
  HistoryEntry entry;
  entry.text = run.text;
  entry.date = date;
  entry.app = run.destination;
  entry.wordCount = words;
  entry.recordingDuration = run.newDictation->recordingDuration;
  entry.model = loadedModel();
  std::vector<std::string> refused;
  if (!history_->record(std::move(entry))) refused.emplace_back("History");
  if (!stats_->record(words, run.newDictation->recordingDuration, run.destination, date)) refused.emplace_back("Stats");
  if (refused.empty() || run.task->isCancelled()) return;
  std::string names = refused.front();
  for (std::size_t i = 1; i < refused.size(); ++i) names += " or " + refused[i];
  status.set(status() + " \u00B7 Not saved to " + names);
}

void Controller::pasteLastTranscript() {
  if (!newestTranscript() || phase() != Phase::idle) return;
  if (pasteLastTask_) pasteLastTask_->cancel();
  auto task = std::make_shared<CancellableTask>();
  pasteLastTask_ = task;
  mainLoop->post(weakly([task](Controller& c) {
    c.deliverPasteLast(task, [&c, task] {
      if (!task->isCancelled() && c.pasteLastTask_ == task) c.pasteLastTask_.reset();
    });
  }));
}

void Controller::deliverPasteLast(std::shared_ptr<CancellableTask> task, std::function<void()> done) {
  const auto newest = newestTranscript();
  if (!newest || phase() != Phase::idle) return done();
  deliverTranscript(*newest, clock->now(), delivery, false, true, std::nullopt, std::move(task),
                    [done = std::move(done)](std::optional<Outcome>) { done(); });
}

}  // namespace quedra
