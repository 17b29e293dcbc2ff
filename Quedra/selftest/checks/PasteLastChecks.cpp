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
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/TestController.hpp"
#include "Quedra/stores/FileHistoryStorage.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra::selftest {
namespace {

void waitForPasteLast(TestController& controller) {
  waitFor([&] { return !controller->pasteLast().task(); }, "Paste Last must finish");
}

// A History folder of the run's own, removed by the teardown.
std::filesystem::path historyFolder(SelfTestRun& run) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("quedra-smoke-" + platform::Uuid::random().string());
  std::filesystem::create_directories(folder);
  run.teardown.add([folder] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return folder;
}

// The tray menu's Paste Last item: disabled with an empty History, enabled once a
// dictation completed, disabled while one is in flight; every other item stays enabled.
void checkPasteLastMenu(SelfTestRun& run) {
  TestController controller;
  DeliveryFixture fixture(run);
  fixture.install(*controller);
  auto& builder = controller->statusMenu().builder();
  const auto menu = builder.build();
  builder.menuNeedsUpdate(*menu);
  const auto* item = menu->item("pasteLastTranscript");
  expect(item && item->title == "Paste Last Transcript", "The menu offers Paste Last Transcript");
  expect(!item->enabled, "Paste Last is disabled before any dictation completes");
  for (const auto& other : menu->items()) {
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
  const int writes = fixture.pasteboard->writes;
  const auto status = controller->status();
  controller->pasteLast().paste();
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
    TestController first(std::make_shared<FileHistoryStorage>(file));
    DeliveryFixture fixture(run);
    fixture.install(*first);
    first.dictate("remember this");
    recorded = first->history().entries().front().text;
  }
  // A relaunch: a new controller over the same History file.
  TestController controller(std::make_shared<FileHistoryStorage>(file));
  DeliveryFixture fixture(run);
  fixture.install(*controller);
  controller->autoPaste.set(false);
  expect(controller->newestTranscript() == recorded,
         "The relaunched controller must offer the saved entry" + got(controller->newestTranscript()));
  controller->pasteLast().paste();
  waitForPasteLast(controller);
  expect(fixture.pasteboard->contents == recorded, "Paste Last must put the newest entry on the clipboard");
  expect(fixture.events->holdsOnlyPaste(PasteKeys::controlV(), kTargetPid),
         "Paste Last must paste with automatic paste off, once, without Return");
  expect(controller->history().entries().size() == 1, "Paste Last must not add a History entry");
  run.pass("Paste Last recovers the newest saved History entry after relaunch");

  // In flight: a second request replaces the first; a dictation that starts cancels it.
  fixture.events->events.clear();
  auto gate = std::make_shared<ModifierGate>();
  fixture.dependencies.modifiersChecker = ModifierGate::checker(gate);
  fixture.install(*controller);
  controller->pasteLast().paste();
  waitFor([&] { return gate->isParked(); }, "Paste Last must wait for the modifier keys");
  const auto inFlight = controller->pasteLast().task();
  controller.startRecording();
  expect(inFlight->isCancelled() && !controller->pasteLast().task(),
         "A dictation that starts must cancel Paste Last");
  expect(gate->resume(true), "The delivery must still wait for the modifier keys");
  expect(fixture.events->events.empty(), "A cancelled Paste Last must send no key");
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
