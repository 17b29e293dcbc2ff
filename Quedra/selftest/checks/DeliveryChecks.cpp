/*
 * Delivers transcripts through a test controller while a fixture stands in for the clipboard, the
 * paste target, the permission and the key events, then checks what each delivery left behind:
 * clipboard, keys, status and History. Two tables of scenarios, pasted and refused, go through one
 * routine that builds a new controller and fixture for each entry. Changes of destination, a
 * refusing clipboard, empty text and cancellation need their own sequence of steps and have their
 * own functions. The completion path starts from a recording instead of a finished text, and
 * leaves its controller in the run when it passes.
 */
#include "Quedra/selftest/checks/DeliveryChecks.hpp"

#include <functional>
#include <stdexcept>

#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/TranscriptDelivery.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/selftest/harness/DeliveryFixture.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/TestController.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Quedra/stores/TextNormalizing.hpp"

namespace quedra::selftest {
namespace {

using Outcome = PasteTarget::Outcome;

// Shared by the refusals where the text is ready on the clipboard and the user only has to paste
// it by hand.
constexpr const char* kCopiedHint = "Copied \u00B7 Ctrl+V to paste";
// A second process, so that keys sent to an earlier destination can be told from keys sent to the
// current one.
constexpr std::int32_t kOtherPid = 100000;

// The target at a focused element described as the accessibility bus describes it, its
// eligibility decided by the application's own rule.
PasteTarget surface(std::optional<std::string> role, std::optional<std::string> description, bool caret,
                    std::int32_t pid = kTargetPid) {
  // Only the process and the eligibility are replaced below; the paste keys remain those of the
  // standard target.
  PasteTarget target = standardInputTarget();
  target.pid = pid;
  // Role and caret decide together, as the tables expect: a scroll area or web area with a caret
  // is accepted, static text or a button is refused in spite of one, and a text area needs none.
  target.isEligible = PasteTarget::isInputEligible(role, std::nullopt, description, caret);
  return target;
}

// Builds a script that fixes the paste target. The target is copied into the resolver, which is
// called later, during the delivery; std::nullopt means there is nowhere to paste.
std::function<void(TestController&, DeliveryFixture&)> resolving(std::optional<PasteTarget> target) {
  return [target](TestController&, DeliveryFixture& f) {
    f.dependencies.targetResolver = [target] { return target; };
  };
}

// One way a transcript can go: what the scenario scripts, and what the user must see.
struct Scenario {
  const char* name;
  // Runs after the controller and fixture are built and before the delivery. Left empty, it keeps
  // the fixture's own setup.
  std::function<void(TestController&, DeliveryFixture&)> script;
  // Empty when the delivery must report no outcome, as with automatic paste off.
  std::optional<Outcome> outcome;
  // Only the start of the status is compared, so a plain "Paste sent" leaves the destination and
  // the keys that follow open.
  std::string statusPrefix;
  // Compared only when the outcome is `sent`; for the others no key may be sent at all.
  PasteKeys keys = PasteKeys::controlV();
  // Delivered as a fresh dictation, which History records.
  bool newDictation = false;
};

// Built on the first call and kept, so the reference stays valid. Entries that stop after the
// status take Ctrl+V and no History record from the defaults; the first entry spells everything
// out because it alone is a new dictation.
const std::vector<Scenario>& pastedScenarios() {
  static const std::vector<Scenario> table = {
      {"an eligible text field of a named application",
       {},
       Outcome::sent,
       "Paste sent to Editor \u00B7 Ctrl+V",
       PasteKeys::controlV(),
       true},
      {"a custom input with a caret", resolving(surface("AXScrollArea", std::nullopt, true)), Outcome::sent,
       "Paste sent"},
      {"a web input with a caret", resolving(surface("AXWebArea", std::nullopt, true)), Outcome::sent,
       "Paste sent"},
      // Eligible as the target says, without the rule asked again.
      {"a custom editor window",
       [](TestController&, DeliveryFixture& f) {
         f.dependencies.targetResolver = [] {
           PasteTarget target;
           target.pid = kTargetPid;
           target.isEligible = true;
           target.keys = PasteKeys::controlV();
           return std::optional(target);
         };
       },
       Outcome::sent, "Paste sent"},
      {"an application without a name",
       [](TestController&, DeliveryFixture& f) {
         // With no name to show, the status goes straight from "Paste sent" to the keys, where the
         // other entries read "Paste sent to Editor".
         f.dependencies.destinationName = [](std::int32_t) { return std::optional<std::string>(); };
       },
       Outcome::sent, "Paste sent \u00B7 Ctrl+V"},
      {"a terminal",
       [](TestController&, DeliveryFixture& f) {
         // The expected keys and label come from the same forWindowClass() call as the target's,
         // so this entry checks that the target's own keys are sent and named, whichever they are.
         f.dependencies.targetResolver = [] {
           auto target = standardInputTarget();
           target.keys = PasteKeys::forWindowClass("xterm", "XTerm");
           return std::optional(target);
         };
       },
       Outcome::sent, "Paste sent to Editor \u00B7 " + PasteKeys::forWindowClass("xterm", "XTerm").label(),
       PasteKeys::forWindowClass("xterm", "XTerm")},
  };
  return table;
}

// Whatever the reason for refusing, the text must be on the clipboard and no key sent. The entries
// differ in the outcome and in the hint that tells the user what to do next.
const std::vector<Scenario>& refusedScenarios() {
  static const std::vector<Scenario> table = {
      {"a static text label", resolving(surface("AXStaticText", std::nullopt, true)), Outcome::unavailable,
       kCopiedHint},
      {"a web document without a caret", resolving(surface("AXWebArea", "HTML Content", false)),
       Outcome::unavailable, kCopiedHint},
      {"a button", resolving(surface("AXButton", std::nullopt, true)), Outcome::unavailable, kCopiedHint},
      {"a window", resolving(surface("AXWindow", std::nullopt, true)), Outcome::unavailable, kCopiedHint},
      {"no window to paste into", resolving(std::nullopt), Outcome::unavailable, kCopiedHint},
      {"no XTest",
       [](TestController&, DeliveryFixture& f) { f.dependencies.permissionChecker = [] { return false; }; },
       Outcome::permissionMissing, "Copied \u00B7 no XTEST, press Ctrl+V"},
      {"modifier keys still held",
       [](TestController&, DeliveryFixture& f) {
         // Answers at once that the keys were not released, so the delivery gives up without a
         // real wait.
         f.dependencies.modifiersChecker = [](std::function<void(bool)> answer) { answer(false); };
       },
       Outcome::modifiersHeld, "Copied \u00B7 release shortcut keys and use Ctrl+V"},
      {"Quedra's own window in front",
       [](TestController&, DeliveryFixture& f) {
         // The target is empty just as in "no window to paste into"; only the second setting
         // differs, and it alone must change the status from the paste hint to a plain
         // confirmation.
         f.dependencies.targetResolver = [] { return std::optional<PasteTarget>(); };
         f.dependencies.quedraIsFrontmost = [] { return true; };
       },
       Outcome::unavailable, "Transcribed \u00B7 copied to the clipboard"},
      {"automatic paste off",
       [](TestController& c, DeliveryFixture& f) {
         c->autoPaste.set(false);
         // Throws if it is asked, so the entry fails should the delivery look for permission to
         // send keys it is not going to send.
         f.dependencies.permissionChecker = []() -> bool { throw std::logic_error("permission asked"); };
       },
       std::nullopt, "Copied \u00B7 "},
  };
  return table;
}

void checkScenario(const SelfTestRun& run, const Scenario& scenario) {
  TestController controller(run);
  DeliveryFixture fixture(run);
  // Set before the script runs, because the "automatic paste off" entry switches it off again
  // there.
  controller->autoPaste.set(true);
  // Calling an empty std::function throws std::bad_function_call, so an entry without a script is
  // skipped here.
  if (scenario.script) scenario.script(controller, fixture);
  const std::string text = "ship it today";
  // Without a NewDictation the text counts as delivered again, and History must stay empty; the
  // value is passed only for entries that ask for a record.
  const auto outcome = fixture.deliver(
      *controller, text, false, false,
      scenario.newDictation ? std::optional(TranscriptDelivery::NewDictation{1.0}) : std::nullopt);
  const std::string where = " (" + std::string(scenario.name) + ")";
  expect(fixture.pasteboard->contents == text,
         "The transcript must be on the clipboard" + where + got(fixture.pasteboard->contents));
  if (scenario.newDictation)
    expect(controller->newestTranscript() == text, "Completed dictation is available from History" + where);
  else
    expect(controller->history().entries().empty(), "Only a new dictation is recorded in History" + where);
  expect(outcome == scenario.outcome, "The delivery must come to the scenario's outcome" + where);
  if (outcome == Outcome::sent) {
    expect(fixture.events->holdsOnlyPaste(scenario.keys, kTargetPid),
           "Exactly the paste keys " + scenario.keys.label() +
               " must go to the target, down then up, and no Return" + where +
               got(static_cast<long long>(fixture.events->events.size())));
  } else {
    expect(fixture.events->events.empty(), "No key may be sent" + where);
  }
  expect(controller->status().starts_with(scenario.statusPrefix),
         "The status must begin '" + scenario.statusPrefix + "'" + where + got(controller->status()));
}

// The keys go to the destination resolved when the transcript is complete: deliveries on
// one controller whose user moved between them.
void checkDestinationChanges(const SelfTestRun& run) {
  // One controller serves all the steps on purpose: a destination remembered from an earlier
  // delivery could only survive there, as each step gets a new fixture with its own clipboard and
  // key events.
  TestController controller(run);
  controller->autoPaste.set(true);
  const struct {
    const char* name;
    PasteTarget target;
    std::optional<Outcome> outcome;
    const char* status;
  } steps[] = {
      {"an earlier delivery", standardInputTarget(), Outcome::sent, "Paste sent"},
      {"a destination that moved to another application's text area",
       surface("AXTextArea", std::nullopt, false, kOtherPid), Outcome::sent, "Paste sent"},
      {"focus moved to a non-input surface", surface("AXStaticText", std::nullopt, true),
       Outcome::unavailable, kCopiedHint},
      {"unchanged focus", standardInputTarget(), Outcome::sent, "Paste sent"},
  };
  // The order carries the test: a paste, a move to another process, a refusal and a return to the
  // first target. A destination kept from the step before would fail the second step on its
  // process, and the third and fourth on their outcome.
  for (const auto& step : steps) {
    DeliveryFixture fixture(run, [target = step.target](DeliveryDependencies& d) {
      d.targetResolver = [target] { return std::optional(target); };
    });
    const std::string where = std::string(" (") + step.name + ")";
    // The step's name doubles as the transcript, so text left over from another step cannot pass
    // for this one's.
    const auto outcome = fixture.deliver(*controller, step.name);
    expect(fixture.pasteboard->contents == step.name, "The transcript must be on the clipboard" + where);
    expect(outcome == step.outcome, "The delivery must act on the completion-time destination" + where);
    if (outcome == Outcome::sent)
      expect(
          fixture.events->holdsOnlyPaste(PasteKeys::controlV(), step.target.pid),
          "The paste keys must go to the completion-time destination's process, not an earlier one" + where);
    else
      expect(fixture.events->events.empty(), "No key may be sent" + where);
    expect(controller->status().starts_with(step.status),
           std::string("The status must begin '") + step.status + "'" + where + got(controller->status()));
  }
}

void checkRefusedClipboard(const SelfTestRun& run) {
  TestController controller(run);
  DeliveryFixture fixture(run);
  controller->autoPaste.set(true);
  // Old content makes the danger visible: a paste sent after the refused copy would insert these
  // words instead of the new ones.
  fixture.pasteboard->contents = "an older copy";
  fixture.pasteboard->fails = true;
  fixture.deliver(*controller, "new words");
  expect(fixture.events->events.empty(),
         "A clipboard that refused the text must not be pasted (its old content would be)");
  expect(controller->status().starts_with("Could not copy to the clipboard"),
         "A refused clipboard must be named in the status" + got(controller->status()));
  expect(controller->history().entries().empty(), "A re-delivery records nothing in History");
}

// A transcription cancelled before its delivery began: nothing at all changes.
void checkLateCancel(const SelfTestRun& run) {
  TestController controller(run);
  DeliveryFixture fixture(run);
  controller->autoPaste.set(true);
  // The status the cancellation would have set. The delivery must leave it alone, so it is put in
  // place before the start.
  controller->status.set("Cancelled");
  auto task = std::make_shared<CancellableTask>();
  // Cancelled before the delivery starts, so the delivery has to notice it before its first
  // effect, the write to the clipboard.
  task->cancel();
  const auto outcome =
      DeliveryFixture::wait(fixture.start(*controller, "Late cancel text", task), "Late cancel text");
  // Both are needed: the contents show that no text arrived, the count that no write was recorded
  // either.
  expect(!fixture.pasteboard->contents && fixture.pasteboard->writes == 0,
         "Late cancelled transcription must not publish to the clipboard");
  expect(!outcome, "Late cancelled transcription produces no outcome");
  expect(fixture.events->events.empty(), "Late cancelled transcription must not emit paste events");
  expect(controller->status() == "Cancelled",
         "Late cancelled transcription must not overwrite the session status" + got(controller->status()));
}

void checkEmptyText(const SelfTestRun& run) {
  // Nothing at all, or nothing but control characters, is nothing to paste.
  for (const std::string empty : {"", "\x07\x1b"}) {
    TestController controller(run);
    DeliveryFixture fixture(run);
    controller->autoPaste.set(true);
    // The returned optional is empty when there was nothing to deliver; this differs from
    // `unavailable`, which means there was text but no place for it.
    expect(!fixture.deliver(*controller, empty), "Empty transcription produces no outcome");
    expect(fixture.pasteboard->writes == 0, "Empty transcription does not modify pasteboard");
    expect(fixture.events->events.empty(), "No paste events emitted for empty transcription");
    expect(controller->status() == "No speech detected",
           "Status is No speech detected" + got(controller->status()));
  }
}

// A delivery cancelled while it waits for the modifier keys: whatever the wait then answers,
// it sends no key, reports no outcome and leaves the status to whoever cancelled it; the
// text it published first stays on the clipboard.
void checkCancelledWhileWaiting(const SelfTestRun& run) {
  const struct {
    const char* name;
    const char* text;
    const char* statusAfter;  // a new session's, or the cancellation's
    bool released;            // the wait's answer after the cancellation
  } cases[] = {
      {"a new session starts", "Completed before cancel", "Listening", false},
      {"no new session", "Cancelled session text", "Cancelled", false},
      {"the wait then answers released", "Cancelled released text", "Listening", true},
  };
  for (const auto& c : cases) {
    TestController controller(run);
    controller->autoPaste.set(true);
    // The gate holds back the answer to the modifier check until resume(), which lets the test act
    // in the middle of a delivery. It is shared between the checker and this loop.
    auto gate = std::make_shared<ModifierGate>();
    DeliveryFixture fixture(
        run, [gate](DeliveryDependencies& d) { d.modifiersChecker = ModifierGate::checker(gate); });
    auto task = std::make_shared<CancellableTask>();
    // Starts without waiting for the end; the result is collected further down, after the
    // cancellation and the gate's answer.
    const auto finished = fixture.start(*controller, c.text, task);
    const std::string where = std::string(" (") + c.name + ")";
    // Once the delivery is parked here, the clipboard write must already be done, so the
    // cancellation is sure to fall between the copy and the paste.
    waitFor([&] { return gate->isParked(); }, "The delivery must wait for the modifier keys" + where);
    expect(fixture.pasteboard->contents == c.text,
           "Delivery publishes the transcript before the modifier wait" + where);
    // The order matters: first the cancellation, then the status of whoever comes next, then the
    // answer. The delivery wakes up to find both in place, and anything it still writes would show
    // as a changed status.
    task->cancel();
    controller->status.set(c.statusAfter);
    // `true` is the harder case, because a delivery that was not cancelled would go on to paste;
    // `false` would make it write the held-keys hint over the new status.
    gate->resume(c.released);
    const auto outcome = DeliveryFixture::wait(finished, c.text);
    expect(!outcome, "Cancelled delivery produces no outcome" + where);
    expect(controller->status() == c.statusAfter,
           "Cancelled delivery must not overwrite the status" + where + got(controller->status()));
    expect(fixture.events->events.empty(), "Cancelled delivery must not dispatch paste events" + where);
    expect(fixture.pasteboard->contents == c.text, "The published transcript stays recoverable" + where);
  }
}

}  // namespace

// The groups run in sequence and each pass line is printed only when everything before it held,
// since a failed expectation ends the function.
void checkDelivery(SelfTestRun& run) {
  for (const auto& scenario : pastedScenarios()) checkScenario(run, scenario);
  run.pass(
      "delivery to input surfaces \u2014 text fields, custom and web inputs with a caret, a custom editor, "
      "named "
      "and unnamed destinations, the terminal's paste keys, down then up, no Return; the dictation is "
      "History's newest");
  for (const auto& scenario : refusedScenarios()) checkScenario(run, scenario);
  checkDestinationChanges(run);
  run.pass(
      "refused surfaces and destination changes \u2014 static text, a web document, a button, a window, no "
      "target, no XTest, held modifiers, Quedra in front and automatic paste off keep the text on the "
      "clipboard and send nothing; the keys go to the destination at completion");
  checkRefusedClipboard(run);
  checkLateCancel(run);
  checkEmptyText(run);
  checkCancelledWhileWaiting(run);
  run.pass(
      "delivery refusals \u2014 a refused clipboard pastes nothing, a late cancellation changes nothing, "
      "empty "
      "text, and a delivery cancelled during its wait sends no key and keeps the new status");
}

void checkCompletionPath(SelfTestRun& run) {
  // Shared because the run keeps it after this function returns. In what follows, `controller->`
  // reaches the test controller and `(*controller)->` the application's controller inside it.
  auto controller = std::make_shared<TestController>(run);
  DeliveryFixture fixture(run);
  fixture.install(**controller);
  (*controller)->autoPaste.set(true);
  controller->dictate("the whole road");
  // The expected text goes through the controller's own normalizer, so the comparison holds
  // whatever rules that applies to the words.
  const auto expected = (*controller)->services().normalizer->normalize("the whole road");
  expect(fixture.pasteboard->contents == expected,
         "The dictation must reach the clipboard" + got(fixture.pasteboard->contents));
  expect(fixture.events->holdsOnlyPaste(PasteKeys::controlV(), kTargetPid),
         "The dictation must be pasted once with Ctrl+V and no Return");
  const auto& entries = (*controller)->history().entries();
  // The size is tested first, so front() is reached only when there is an entry; the destination
  // check below relies on the same test.
  expect(entries.size() == 1 && entries.front().text == expected,
         "The dictation must be recorded once in History" + got(static_cast<long long>(entries.size())));
  expect(entries.front().app && entries.front().app->name == "Editor", "History must name the destination");
  expect(!(*controller)->stats().days().empty(), "The dictation must count in the day's statistics");
  const auto requests = controller->capture->requests();
  // The request keeps the file's path after the file itself is gone, which is what allows this
  // check.
  expect(!requests.empty() && !std::filesystem::exists(requests.back().file),
         "The recording's temporary file must be deleted once transcribed");
  run.pass(
      "completion path \u2014 one dictation reaches the clipboard, is pasted once, and is recorded in "
      "History "
      "and Stats");

  // A failed transcription leaves the clipboard and the target alone.
  fixture.events->events.clear();
  // Copied after the successful dictation, so the clipboard holds real text that a failed one
  // could overwrite. The write count also catches a second write of the same words.
  const auto clipboard = fixture.pasteboard->contents;
  const int writes = fixture.pasteboard->writes;
  // Set before the recording starts, so the error meets the transcription that follows the stop.
  controller->engine->fail(std::make_exception_ptr(std::runtime_error("the model stopped")));
  controller->startRecording();
  (*controller)->dictation().stop();
  controller->waitUntilIdle();
  // Replaces the scripted failure once the controller is idle, as the controller lives on in the
  // run.
  controller->engine->answer("");
  expect((*controller)->status().starts_with("Transcription failed: "),
         "A failed transcription must say so" + got((*controller)->status()));
  expect(fixture.pasteboard->writes == writes && fixture.pasteboard->contents == clipboard,
         "A failed transcription must leave the clipboard as it was");
  expect(fixture.events->events.empty(), "A failed transcription must send no key");
  run.pass("failed transcription through the completion path preserves the clipboard and emits no paste");
  // Reached only when every check above has passed. The run receives the application's controller
  // and, on the next line, shared ownership of the test controller around it.
  run.completionController = controller->controller;
  run.completion = controller;
}

}  // namespace quedra::selftest
