#include "Quedra/controller/TranscriptDelivery.hpp"

#include <cstdio>
#include <vector>

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/delivery/CaretSpacing.hpp"
#include "Quedra/delivery/PastableText.hpp"
#include "Quedra/delivery/PasteboardWriting.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/runtime/MainLoop.hpp"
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

// The hint names the keys that paste in the target's window (Ctrl+V without a target).
std::string outcomeText(Outcome outcome, const PasteKeys& keys) {
  switch (outcome) {
    case Outcome::permissionMissing:
      return "Copied \u00B7 no XTEST, press Ctrl+V";
    case Outcome::modifiersHeld:
      return "Copied \u00B7 release shortcut keys and use " + keys.label();
    case Outcome::sent:
    case Outcome::unavailable:
      break;
  }
  return "Copied \u00B7 " + keys.label() + " to paste";
}

// The X modifier bits of the paste keys' flags.
std::uint32_t xModifiers(const PasteKeys& keys) {
  namespace mask = platform::desktop::modifier_mask;
  return ((keys.flags & PasteKeys::kCommandFlag) ? mask::kControl : 0) |
         ((keys.flags & PasteKeys::kShiftFlag) ? mask::kShift : 0);
}

}  // namespace

// One delivery in flight, kept until it has finished.
struct TranscriptDelivery::Run {
  Request request;
  std::string prefix;  // the request's note, then "Normalization unavailable · " after a failed normalization
  std::string elapsed;  // the time shown, measured once after the clipboard write
  std::optional<DestinationApp> destination;
  std::optional<PasteTarget> target;
  std::unique_ptr<Timer> wait;

  const DeliveryDependencies& dependencies() const { return request.dependencies; }
  bool isCancelled() const { return request.task->isCancelled(); }
};

TranscriptDelivery::TranscriptDelivery(Context context) : context_(context) {}

TranscriptDelivery::~TranscriptDelivery() = default;

void TranscriptDelivery::deliver(Request request) {
  auto answer = [&](std::optional<Outcome> outcome) {
    if (request.done) request.done(outcome);
  };
  if (request.task->isCancelled()) return answer(std::nullopt);
  // The clipboard, the paste and the history get only what is safe to paste.
  request.text = pastableText(request.text);
  if (request.text.empty()) {
    context_.status.set(request.note + "No speech detected");
    return answer(std::nullopt);
  }
  auto run = std::make_shared<Run>();
  run->prefix = request.note + (request.normalizationFailed ? "Normalization unavailable \u00B7 " : "");
  run->request = std::move(request);
  runs_.insert(run);

  const Request& asked = run->request;
  const DeliveryDependencies& dependencies = asked.dependencies;
  const bool copied = dependencies.pasteboard->setTranscript(asked.text);
  // From here on the text counts as delivered: every way out records a new dictation.
  if (asked.newDictation) run->destination = dependencies.frontmostApp();
  run->elapsed = elapsedText(asked.start, context_.services.clock->now());
  if (!copied) {
    // A paste now would insert whatever the clipboard held before.
    return settle(run, run->prefix + "Could not copy to the clipboard \u00B7 " + run->elapsed);
  }
  if (!context_.autoPaste() && !asked.pasteRequested)
    return settle(run, run->prefix + "Copied \u00B7 " + run->elapsed + " \u00B7 Ctrl+V to paste");
  if (!dependencies.permissionChecker()) return finish(run, Outcome::permissionMissing);
  run->target = dependencies.targetResolver();
  if (!run->target || !run->target->isEligible) return finish(run, Outcome::unavailable);
  if (!dependencies.permissionChecker()) return finish(run, Outcome::permissionMissing);
  if (run->isCancelled()) return finish(run, Outcome::unavailable);
  if (dependencies.modifiersChecker) {
    dependencies.modifiersChecker(
        [alive = std::weak_ptr<bool>(lifetime_), this, weakRun = std::weak_ptr(run)](bool released) {
          const auto current = weakRun.lock();
          if (!alive.lock() || !current) return;
          if (released)
            paste(current);
          else
            finish(current, Outcome::modifiersHeld);
        });
    return;
  }
  waitForModifiers(run, 1);
}

void TranscriptDelivery::waitForModifiers(std::shared_ptr<Run> run, int check) {
  if (run->isCancelled()) return finish(run, Outcome::modifiersHeld);
  if (!run->dependencies().modifierKeysDown()) return paste(run);
  run->wait = context_.services.mainLoop->schedule(
      kModifierCheckSeconds, 0, 0,
      [alive = std::weak_ptr<bool>(lifetime_), this, weakRun = std::weak_ptr(run), check] {
        const auto current = weakRun.lock();
        if (!alive.lock() || !current) return;
        // After the last wait the keys are not checked again.
        if (check == kModifierChecks)
          finish(current, Outcome::modifiersHeld);
        else
          waitForModifiers(current, check + 1);
      });
}

void TranscriptDelivery::paste(std::shared_ptr<Run> run) {
  if (run->isCancelled()) return finish(run, Outcome::unavailable);
  const PasteTarget& target = *run->target;
  const PasteKeys& keys = target.keys;
  // A dictation after text in the same field starts a new word: the clipboard takes the
  // spaced text for this paste, History keeps the transcript as it was said.
  const auto& focus = run->dependencies().focusBetweenPastes;
  const std::string pasted = spacedForCaret(run->request.text, pasteMemory_.textBeforeCaret(target, focus));
  if (pasted != run->request.text) run->dependencies().pasteboard->setTranscript(pasted);
  bool sent = true;
  if (const auto& poster = run->dependencies().eventPoster) {
    poster(KeyboardEvent{keys.keyCode, true, keys.flags}, target.pid);
    poster(KeyboardEvent{keys.keyCode, false, keys.flags}, target.pid);
  } else {
    // The keys go to whatever window has the focus, so they are sent only while the
    // target's window still has it.
    const auto key = shortcut_keys::byCode(keys.keyCode);
    sent = key && platform::desktop::sendKeystroke(target.window, xModifiers(keys), key->keysym) ==
                      platform::desktop::KeystrokeResult::sent;
  }
  if (sent) pasteMemory_.remember(target, pasted, focus);
  finish(run, sent ? Outcome::sent : Outcome::unavailable);
}

void TranscriptDelivery::finish(std::shared_ptr<Run> run, Outcome outcome) {
  run->wait.reset();
  if (run->isCancelled()) return settle(run, std::nullopt);
  const auto& dependencies = run->dependencies();
  const PasteKeys keys = run->target ? run->target->keys : PasteKeys::controlV();
  std::string text;
  if (outcome == Outcome::sent) {
    const auto name = dependencies.destinationName(run->target->pid);
    text = (name ? "Paste sent to " + *name : "Paste sent") + " \u00B7 " + keys.label();
  } else if (dependencies.quedraIsFrontmost()) {
    // The user is looking at this application's own window: the copy is the success.
    text = "Transcribed \u00B7 copied to the clipboard";
  } else {
    text = outcomeText(outcome, keys);
  }
  settle(run, run->prefix + text + " \u00B7 " + run->elapsed, outcome);
}

void TranscriptDelivery::settle(std::shared_ptr<Run> run, std::optional<std::string> finalStatus,
                                std::optional<Outcome> outcome) {
  // A cancelled delivery never overwrites a status that a later dictation may have set.
  const bool cancelled = run->isCancelled();
  if (!cancelled && finalStatus) context_.status.set(*finalStatus);
  // Without a paste of ours the field may have changed in any way (a paste by hand, say).
  if (outcome != Outcome::sent) pasteMemory_.forget();
  recordCompletion(*run);
  runs_.erase(run);
  if (run->request.done) run->request.done(cancelled ? std::nullopt : outcome);
}

void TranscriptDelivery::recordCompletion(const Run& run) {
  const auto& dictation = run.request.newDictation;
  if (!dictation) return;
  const auto words = countWords(run.request.text);
  const platform::Date date = context_.services.clock->now();
  HistoryEntry entry;
  entry.text = run.request.text;
  entry.date = date;
  entry.app = run.destination;
  entry.wordCount = words;
  entry.recordingDuration = dictation->recordingDuration;
  entry.model = context_.loadedModel();
  std::vector<std::string> refused;
  if (!context_.history.record(std::move(entry))) refused.emplace_back("History");
  if (!context_.stats.record(words, dictation->recordingDuration, run.destination, date))
    refused.emplace_back("Stats");
  if (refused.empty() || run.isCancelled()) return;
  std::string names = refused.front();
  for (std::size_t i = 1; i < refused.size(); ++i) names += " or " + refused[i];
  context_.status.set(context_.status() + " \u00B7 Not saved to " + names);
}

}  // namespace quedra
