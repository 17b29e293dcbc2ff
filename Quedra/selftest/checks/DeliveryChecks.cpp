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

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// One way a transcript can go: what the scenario scripts, and what the user must see.
struct Scenario {
  const char* name;
  std::function<void(TestController&, DeliveryFixture&)> script;
  std::optional<Outcome> outcome;
  std::string statusPrefix;
  PasteKeys keys = PasteKeys::controlV();
};

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> table = {
      {"an eligible text field of a named application",
       {},
       Outcome::sent,
       "Paste sent to Editor \u00B7 Ctrl+V"},
      {"an application without a name",
       [](TestController&, DeliveryFixture& f) {
         f.dependencies.destinationName = [](std::int32_t) { return std::optional<std::string>(); };
       },
       Outcome::sent, "Paste sent \u00B7 Ctrl+V"},
      {"a terminal",
       [](TestController&, DeliveryFixture& f) {
         f.dependencies.targetResolver = [] {
           auto target = standardInputTarget();
           target.keys = PasteKeys::forWindowClass("xterm", "XTerm");
           return std::optional(target);
         };
       },
       Outcome::sent, "Paste sent to Editor \u00B7 " + PasteKeys::forWindowClass("xterm", "XTerm").label(),
       PasteKeys::forWindowClass("xterm", "XTerm")},
      {"a surface that takes no text",
       [](TestController&, DeliveryFixture& f) {
         f.dependencies.targetResolver = [] {
           auto target = standardInputTarget();
           target.isEligible = PasteTarget::isInputEligible("AXButton", std::nullopt, std::nullopt, true);
           return std::optional(target);
         };
       },
       Outcome::unavailable, "Copied \u00B7 Ctrl+V to paste"},
      {"no window to paste into",
       [](TestController&, DeliveryFixture& f) {
         f.dependencies.targetResolver = [] { return std::optional<PasteTarget>(); };
       },
       Outcome::unavailable, "Copied \u00B7 Ctrl+V to paste"},
      {"no XTest",
       [](TestController&, DeliveryFixture& f) { f.dependencies.permissionChecker = [] { return false; }; },
       Outcome::permissionMissing, "Copied \u00B7 no XTEST, press Ctrl+V"},
      {"modifier keys still held",
       [](TestController&, DeliveryFixture& f) {
         f.dependencies.modifiersChecker = [](std::function<void(bool)> answer) { answer(false); };
       },
       Outcome::modifiersHeld, "Copied \u00B7 release shortcut keys and use Ctrl+V"},
      {"Quedra's own window in front",
       [](TestController&, DeliveryFixture& f) {
         f.dependencies.targetResolver = [] { return std::optional<PasteTarget>(); };
         f.dependencies.quedraIsFrontmost = [] { return true; };
       },
       Outcome::unavailable, "Transcribed \u00B7 copied to the clipboard"},
      {"automatic paste off",
       [](TestController& c, DeliveryFixture& f) {
         c->autoPaste.set(false);
         f.dependencies.permissionChecker = []() -> bool { throw std::logic_error("permission asked"); };
       },
       std::nullopt, "Copied \u00B7 "},
  };
  return table;
}

void checkScenario(const SelfTestRun& run, const Scenario& scenario) {
  TestController controller;
  DeliveryFixture fixture(run);
  controller->autoPaste.set(true);
  if (scenario.script) scenario.script(controller, fixture);
  const auto outcome = fixture.deliver(*controller, "ship it today");
  const std::string where = " (" + std::string(scenario.name) + ")";
  expect(outcome == scenario.outcome, "The delivery must come to the scenario's outcome" + where);
  expect(fixture.pasteboard->contents == "ship it today",
         "The transcript must be on the clipboard" + where + got(fixture.pasteboard->contents));
  expect(startsWith(controller->status(), scenario.statusPrefix),
         "The status must begin '" + scenario.statusPrefix + "'" + where + got(controller->status()));
  if (outcome == Outcome::sent) {
    expect(fixture.events->holdsOnlyPaste(scenario.keys, kTargetPid),
           "Exactly the paste keys " + scenario.keys.label() +
               " must go to the target, down then up, and no Return" + where +
               got(static_cast<long long>(fixture.events->events.size())));
  } else {
    expect(fixture.events->events.empty(), "No key may be sent" + where);
  }
}

void checkRefusedClipboard(const SelfTestRun& run) {
  TestController controller;
  DeliveryFixture fixture(run);
  controller->autoPaste.set(true);
  fixture.pasteboard->contents = "an older copy";
  fixture.pasteboard->fails = true;
  fixture.deliver(*controller, "new words");
  expect(fixture.events->events.empty(),
         "A clipboard that refused the text must not be pasted (its old content would be)");
  expect(startsWith(controller->status(), "Could not copy to the clipboard"),
         "A refused clipboard must be named in the status" + got(controller->status()));
  expect(controller->history().entries().empty(), "A re-delivery records nothing in History");
}

void checkEmptyAndCancelled(const SelfTestRun& run) {
  TestController controller;
  DeliveryFixture fixture(run);
  controller->autoPaste.set(true);
  // Nothing but control characters is nothing to paste.
  expect(!fixture.deliver(*controller, "\x07\x1b"), "Empty text must attempt no paste");
  expect(fixture.pasteboard->writes == 0, "Empty text must leave the clipboard alone");
  expect(controller->status() == "No speech detected",
         "Empty text must read 'No speech detected'" + got(controller->status()));

  // A delivery cancelled while it waits for the modifier keys sends nothing and leaves the
  // status to whoever cancelled it.
  auto gate = std::make_shared<ModifierGate>();
  fixture.dependencies.modifiersChecker = ModifierGate::checker(gate);
  auto task = std::make_shared<CancellableTask>();
  bool done = false;
  TranscriptDelivery::Request request;
  request.text = "cancel me";
  request.start = controller->services().clock->now();
  request.dependencies = fixture.dependencies;
  request.task = task;
  request.done = [&](std::optional<PasteTarget::Outcome>) { done = true; };
  controller->delivery().deliver(std::move(request));
  waitFor([&] { return gate->isParked(); }, "The delivery must wait for the modifier keys");
  controller->status.set("Cancelled");
  task->cancel();
  expect(gate->resume(true), "The delivery must still wait for the modifier keys");
  waitFor([&] { return done; }, "The cancelled delivery must finish");
  expect(fixture.events->events.empty(), "A delivery cancelled during its wait must send no key");
  expect(controller->status() == "Cancelled",
         "A cancelled delivery must leave the status alone" + got(controller->status()));
}

}  // namespace

void checkDelivery(SelfTestRun& run) {
  for (const auto& scenario : scenarios()) checkScenario(run, scenario);
  run.pass(
      "delivery to input surfaces \u2014 named and unnamed destinations, the terminal's paste keys, down "
      "then up, "
      "no Return");
  run.pass(
      "refused surfaces \u2014 no target, a non-input element, no XTest, held modifiers, Quedra in front and "
      "automatic paste off keep the text on the clipboard and send nothing");
  checkRefusedClipboard(run);
  checkEmptyAndCancelled(run);
  run.pass(
      "delivery refusals \u2014 a refused clipboard pastes nothing, empty text, and a cancelled wait sends "
      "no key");
}

void checkCompletionPath(SelfTestRun& run) {
  auto controller = std::make_shared<TestController>();
  DeliveryFixture fixture(run);
  fixture.install(**controller);
  (*controller)->autoPaste.set(true);
  controller->dictate("the whole road");
  const auto expected = (*controller)->services().normalizer->normalize("the whole road");
  expect(fixture.pasteboard->contents == expected,
         "The dictation must reach the clipboard" + got(fixture.pasteboard->contents));
  expect(fixture.events->holdsOnlyPaste(PasteKeys::controlV(), kTargetPid),
         "The dictation must be pasted once with Ctrl+V and no Return");
  const auto& entries = (*controller)->history().entries();
  expect(entries.size() == 1 && entries.front().text == expected,
         "The dictation must be recorded once in History" + got(static_cast<long long>(entries.size())));
  expect(entries.front().app && entries.front().app->name == "Editor", "History must name the destination");
  expect(!(*controller)->stats().days().empty(), "The dictation must count in the day's statistics");
  const auto requests = controller->capture->requests();
  expect(!requests.empty() && !std::filesystem::exists(requests.back().file),
         "The recording's temporary file must be deleted once transcribed");
  run.pass(
      "completion path \u2014 one dictation reaches the clipboard, is pasted once, and is recorded in "
      "History "
      "and Stats");

  // A failed transcription leaves the clipboard and the target alone.
  fixture.events->events.clear();
  const auto clipboard = fixture.pasteboard->contents;
  const int writes = fixture.pasteboard->writes;
  controller->engine->fail(std::make_exception_ptr(std::runtime_error("the model stopped")));
  controller->startRecording();
  (*controller)->dictation().stop();
  controller->waitUntilIdle();
  controller->engine->answer("");
  expect(startsWith((*controller)->status(), "Transcription failed: "),
         "A failed transcription must say so" + got((*controller)->status()));
  expect(fixture.pasteboard->writes == writes && fixture.pasteboard->contents == clipboard,
         "A failed transcription must leave the clipboard as it was");
  expect(fixture.events->events.empty(), "A failed transcription must send no key");
  run.pass("failed transcription through the completion path preserves the clipboard and emits no paste");
  run.completionController = controller->controller;
  run.completion = controller;
}

}  // namespace quedra::selftest
