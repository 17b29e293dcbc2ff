/*
 * Delivers the newest History entry again and watches the clipboard, the paste events, the status
 * text, History and the user defaults for what may and may not change. A first controller records
 * an entry and is destroyed; a second one over the same file pastes it, pastes it again with the
 * settings compared, and is then interrupted by a new dictation while a gate holds the delivery.
 * The menu item is checked last, with a controller of its own. A paste finishes later than the
 * call that starts it, so results are read after its task has gone.
 */
#include "Quedra/selftest/checks/PasteLastChecks.hpp"

#include <filesystem>

#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/PasteLast.hpp"
#include "Quedra/controller/StatusMenu.hpp"
#include "Quedra/controller/StatusMenuBuilder.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/selftest/harness/DeliveryFixture.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/RunFolder.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/TestController.hpp"
#include "Quedra/selftest/harness/ValueText.hpp"
#include "Quedra/stores/FileHistoryStorage.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "platform/core/UserDefaults.hpp"

namespace quedra::selftest {
namespace {

// The controller drops the task when a delivery ends, so a null task is the sign of completion.
// This relies on paste() having stored the task by the time it returns; otherwise the wait would
// end before the delivery began.
void waitForPasteLast(TestController& controller) {
  waitFor([&] { return !controller->pasteLast().task(); }, "Paste Last must finish");
}

// Whether `text` appears in a stored value, at any depth.
bool holdsText(const platform::DefaultsValue& value, const std::string& text) {
  // `text` must not be empty, because a search for an empty string succeeds in every string.
  // Strings and raw data are searched for it as a substring, dictionaries through their values but
  // not their keys, and another kind of value counts as not holding it.
  if (const auto* string = value.get<std::string>()) return string->find(text) != std::string::npos;
  if (const auto* data = value.get<platform::DefaultsData>())
    return data->bytes.find(text) != std::string::npos;
  if (const auto* dictionary = value.get<platform::DefaultsDictionary>())
    for (const auto& [key, inner] : *dictionary)
      if (holdsText(inner, text)) return true;
  return false;
}

// A History folder of the run's own, removed by the teardown.
std::filesystem::path historyFolder(SelfTestRun& run) {
  const auto folder = RunFolder::scratch(run, "quedra-smoke-");
  std::filesystem::create_directories(folder);
  return folder;
}

// A re-delivery stores nothing: not under the settings it could touch, not the text under
// any key, and no History entry.
void checkNothingPersisted(const SelfTestRun& run, TestController& controller, const std::string& text) {
  // Set before the snapshot, so that this write is in both copies and cannot pass for one made by
  // Paste Last.
  controller->autoPaste.set(true);
  auto& defaults = platform::UserDefaults::standard();
  const auto before = defaults.dictionaryRepresentation();
  // A copy, not a reference: comparing the live list with itself would prove nothing.
  const auto entries = controller->history().entries();
  DeliveryFixture fixture(run);
  fixture.install(*controller);
  controller->pasteLast().paste();
  waitForPasteLast(controller);
  expect(fixture.pasteboard->contents == text,
         "The persistence-check delivery still delivers the last final text");
  const auto after = defaults.dictionaryRepresentation();
  // A missing key becomes nullopt, which keeps a setting that was not stored apart from one that
  // was.
  const auto stored = [](const platform::DefaultsDictionary& all, const std::string& key) {
    const auto found = all.find(key);
    return found == all.end() ? std::nullopt : std::optional(found->second);
  };
  for (const char* key : {"autoPaste", "language", "model", "shortcut"}) {
    const auto was = settingText(stored(before, key)), is = settingText(stored(after, key));
    expect(was == is,
           std::string("Paste Last must not persist '") + key + "', got '" + was + "' \u2192 '" + is + "'");
  }
  // Goes through the whole later snapshot and not just the four settings, since the text could
  // turn up under a key that is not listed above.
  for (const auto& [key, value] : after)
    expect(!holdsText(value, text), "The transcript is not persisted under any defaults key" + got(key));
  expect(controller->history().entries() == entries, "Paste Last changes no History entry");
}

// The tray menu's Paste Last item: disabled with an empty History, enabled once a
// dictation completed, disabled while one is in flight; every other item stays enabled.
void checkPasteLastMenu(SelfTestRun& run) {
  TestController controller(run);
  DeliveryFixture fixture(run);
  fixture.install(*controller);
  auto& builder = controller->statusMenu().builder();
  const auto menu = builder.build();
  // The item's state is brought up to date here, so the call is repeated after each change of
  // state below, before the item is read.
  builder.menuNeedsUpdate(*menu);
  // Looked up once and read again after later updates, which depends on an update changing the
  // items in place and not replacing them.
  const auto* item = menu->item("pasteLastTranscript");
  expect(item && item->title == "Paste Last Transcript", "The menu offers Paste Last Transcript");
  expect(!item->enabled, "Paste Last is disabled before any dictation completes");
  for (const auto& other : menu->items()) {
    // Left out are the item under test, separators, and entries with no action and tag 2; their
    // enabled state is not part of this claim.
    if (other.get() == item || other->separator || (other->action.empty() && other->tag == 2)) continue;
    expect(other->enabled, "The other menu items stay enabled" + got(other->title));
  }
  controller.dictate("Paste last text");
  builder.menuNeedsUpdate(*menu);
  expect(controller->newestTranscript() == "Paste last text",
         "The completed dictation is the session's latest final text");
  expect(item->enabled, "Paste Last is enabled once a dictation has completed");
  controller.startRecording();
  builder.menuNeedsUpdate(*menu);
  expect(!item->enabled, "Paste Last is disabled while a dictation is in flight");

  // Asked for anyway while recording: nothing is published and the status stays.
  fixture.events->events.clear();
  // The earlier dictation has already written to the clipboard, so the count is compared with its
  // present value and not with zero.
  const int writes = fixture.pasteboard->writes;
  const auto status = controller->status();
  controller->pasteLast().paste();
  // There is no wait here: a refused request must have left no task by the time paste() returns.
  expect(
      !controller->pasteLast().task() && fixture.pasteboard->writes == writes &&
          fixture.events->events.empty() && controller->status() == status,
      "Paste Last during a dictation publishes nothing and keeps its feedback" + got(controller->status()));
  controller->dictation().cancel();
  controller.waitUntilIdle();
  run.pass(
      "Paste Last Transcript menu state \u2014 empty History disabled, completed entry enabled, disabled in "
      "flight");
}

}  // namespace

void checkPasteLast(SelfTestRun& run) {
  const auto file = historyFolder(run) / "history.jsonl";
  std::string recorded;
  {
    // The block destroys this controller before the second one opens the file, so the second can
    // learn of the entry only from what was saved.
    TestController first(run, std::make_shared<FileHistoryStorage>(file));
    DeliveryFixture fixture(run);
    fixture.install(*first);
    first.dictate("remember this");
    // Taken from History and not from the spoken words, so the later comparisons are with the
    // entry as it was recorded.
    recorded = first->history().entries().front().text;
  }
  // A relaunch: a new controller over the same History file.
  TestController controller(run, std::make_shared<FileHistoryStorage>(file));
  DeliveryFixture fixture(run);
  fixture.install(*controller);
  // Turned off to show that an explicit request sends the paste keys whatever this setting says.
  controller->autoPaste.set(false);
  expect(controller->newestTranscript() == recorded,
         "The relaunched controller must offer the saved entry" + got(controller->newestTranscript()));
  controller->pasteLast().paste();
  waitForPasteLast(controller);
  expect(fixture.pasteboard->contents == recorded, "Paste Last must put the newest entry on the clipboard");
  expect(fixture.events->holdsOnlyPaste(PasteKeys::controlV(), kTargetPid),
         "Paste Last must paste with automatic paste off, once, without Return");
  expect(controller->history().entries().size() == 1, "Paste Last must not add a History entry");
  // With position 0, rfind can match only at the start, so this is a prefix test.
  expect(controller->status().rfind("Paste sent", 0) == 0,
         "Paste Last reports the normal delivery outcome" + got(controller->status()));
  run.pass("Paste Last recovers the newest saved History entry after relaunch");

  checkNothingPersisted(run, controller, recorded);

  // In flight: a dictation that starts cancels it; the text it published stays.
  auto gate = std::make_shared<ModifierGate>();
  DeliveryFixture gated(
      run, [gate](DeliveryDependencies& d) { d.modifiersChecker = ModifierGate::checker(gate); });
  gated.install(*controller);
  controller->pasteLast().paste();
  // Parked means that the delivery has reached the modifier check: the clipboard is already
  // written and the paste keys are not yet sent. Starting the dictation now interrupts the
  // delivery halfway.
  waitFor([&] { return gate->isParked(); }, "Paste Last must wait for the modifier keys");
  expect(gated.pasteboard->contents == recorded,
         "The transcript is published before the modifier wait, so it stays recoverable after cancellation");
  // A handle of its own is kept because the controller lets go of the task when the dictation
  // starts, and its cancelled state could not be asked for afterwards.
  const auto inFlight = controller->pasteLast().task();
  controller.startRecording();
  // Read once recording has begun, so it is the new session's text that the late delivery must
  // leave alone.
  const auto session = controller->status();
  expect(inFlight->isCancelled() && !controller->pasteLast().task(),
         "A dictation that starts must cancel Paste Last");
  // Lets the cancelled delivery run on past the gate. Left parked it would send no events anyway,
  // and the checks on events and status would prove nothing.
  expect(gate->resume(true), "The delivery must still wait for the modifier keys");
  waitFor([&] { return !controller->pasteLast().task(); }, "The cancelled Paste Last must finish");
  // Gives work still queued for the main loop its turn before the status is compared.
  pump();
  expect(controller->status() == session,
         "A cancelled Paste Last must not overwrite the new session's feedback" + got(controller->status()));
  expect(gated.events->events.empty(), "A cancelled Paste Last dispatches no paste events");
  expect(gated.pasteboard->contents == recorded, "The already-published transcript stays recoverable");
  // The dictation started above is still recording, so this request must be turned away without a
  // task.
  controller->pasteLast().paste();
  expect(!controller->pasteLast().task(), "Paste Last must do nothing while a dictation records");
  controller->dictation().cancel();
  controller.waitUntilIdle();
  run.pass(
      "Paste Last re-delivery through the one delivery path, in-flight protection, dictation-start "
      "cancellation, and no new History entry");
  checkPasteLastMenu(run);
}

}  // namespace quedra::selftest
