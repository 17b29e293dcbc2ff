#include "Quedra/selftest/checks/PasteLastChecks.hpp"

#include <filesystem>

#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/PasteLast.hpp"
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
}

}  // namespace quedra::selftest
