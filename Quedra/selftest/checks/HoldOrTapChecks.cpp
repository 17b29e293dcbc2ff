#include "Quedra/selftest/checks/HoldOrTapChecks.hpp"

#include <filesystem>

#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/Transcription.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/selftest/doubles/SuspendedEngine.hpp"
#include "Quedra/selftest/harness/DeliveryFixture.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/TestController.hpp"
#include "Quedra/shortcuts/ShortcutGesture.hpp"

namespace quedra::selftest {
namespace {

// A controller whose shortcut clock the check sets, delivering into the scripted road.
struct GestureController {
  explicit GestureController(const SelfTestRun& run) : controller(run), fixture(run) {
    fixture.install(*controller);
    controller.engine->answer("said while holding");
    controller->services().shortcutClock = [clock = clock] { return *clock; };
  }
  void press(double at) {
    *clock = at;
    controller->dictation().shortcutPressed();
  }
  void release(double at) {
    *clock = at;
    controller->dictation().shortcutReleased();
  }
  // Escape, as the hot key reports it.
  void escape() { controller->dictation().cancel(); }
  void waitForRecording() {
    waitFor([&] { return controller->phase() == ControllerPhase::recording; },
            "The press must start recording");
    // Once the meter has heard speech, a stop is transcribed.
    waitFor([&] { return controller->dictation().peak() > -55; }, "The meter must read the recording");
  }
  bool recording() const { return controller->phase() == ControllerPhase::recording; }
  std::size_t starts() const { return controller.capture->requests().size(); }

  TestController controller;
  DeliveryFixture fixture;
  std::shared_ptr<double> clock = std::make_shared<double>(100);
};

// How long the shortcut is held, and whether the recording must go on after the release.
struct HoldCase {
  const char* name;
  double heldSeconds;
  bool keepsRecording;
};

const HoldCase kHoldCases[] = {
    {"a tap", 0.1, true},
    {"a hold below the threshold", ShortcutGesture::kHoldThreshold - 0.05, true},
    {"a hold at the threshold", ShortcutGesture::kHoldThreshold, false},
    {"a long hold", 3.0, false},
};

// Escape while the shortcut is still held, then its release a second later: the release
// after the cancelled hold starts and stops nothing.
void checkEscapeDuringHold(const SelfTestRun& run) {
  GestureController g(run);
  g.press(100);
  g.waitForRecording();
  g.escape();
  expect(g.controller->phase() == ControllerPhase::idle && g.controller->status() == "Cancelled",
         "Escape cancels the held recording" + got(g.controller->status()));
  const auto starts = g.starts();
  g.release(101);
  expect(g.controller->phase() == ControllerPhase::idle && g.controller->status() == "Cancelled" &&
             g.starts() == starts,
         "The release after Escape starts and stops nothing" + got(g.controller->status()));
  expect(g.fixture.pasteboard->writes == 0, "A cancelled hold delivers nothing");
}

// A press and its release while a transcription runs: refused, phase and status unchanged.
void checkPressWhileTranscribing(const SelfTestRun& run) {
  GestureController g(run);
  auto engine = std::make_shared<SuspendedEngine>();
  g.controller->engine = engine;
  g.controller.startRecording();
  g.controller->dictation().stop();
  waitFor([&] { return engine->calls() == 1; }, "The transcription must start");
  const auto status = g.controller->status();
  const auto starts = g.starts();
  g.press(200);
  g.release(200.6);
  expect(g.controller->phase() == ControllerPhase::transcribing && g.controller->status() == status &&
             g.starts() == starts,
         "A press during transcription is refused and changes nothing" + got(g.controller->status()));
  g.escape();
  g.controller.waitUntilIdle();
  waitFor([&] { return engine->cancellations() == 1; }, "Escape must cancel the running transcription");
}

// A press while Settings records a new shortcut, then the end of the recording and the
// release: nothing starts.
void checkPressWhileCapturingShortcut(const SelfTestRun& run) {
  GestureController g(run);
  const auto status = g.controller->status();
  g.controller->capturingShortcut.set(true);
  g.press(100);
  g.controller->capturingShortcut.set(false);
  g.release(100.6);
  expect(
      g.controller->phase() == ControllerPhase::idle && g.controller->status() == status && g.starts() == 0,
      "A press while Settings records a shortcut starts nothing" + got(g.controller->status()));
}

}  // namespace

void checkCancellation(SelfTestRun& run) {
  GestureController g(run);
  // Escape while idle changes nothing.
  g.controller->status.set("Ready");
  g.escape();
  expect(g.controller->status() == "Ready",
         "Escape while idle must do nothing" + got(g.controller->status()));

  // Escape while recording: no transcription, the file deleted.
  g.controller.startRecording();
  const auto file = g.controller.capture->requests().back().file;
  g.escape();
  expect(g.controller->phase() == ControllerPhase::idle && g.controller->status() == "Cancelled",
         "Escape must end the recording with 'Cancelled'" + got(g.controller->status()));
  expect(g.controller.capture->recordings().back()->stops() == 1, "Escape must stop the recording once");
  expect(!std::filesystem::exists(file), "Escape must delete the recording's audio");

  // Escape while transcribing: the transcription, which would run for a minute, is
  // cancelled at once and nothing is delivered.
  auto engine = std::make_shared<SuspendedEngine>();
  g.controller->engine = engine;
  g.controller.startRecording();
  g.controller->dictation().stop();
  waitFor([&] { return engine->calls() == 1; }, "The transcription must start");
  const auto task = g.controller->transcription().task();
  g.escape();
  expect(g.controller->phase() == ControllerPhase::idle && g.controller->status() == "Cancelled" && task &&
             task->isCancelled() && !g.controller->transcription().task(),
         "Escape must cancel the pending transcription with 'Cancelled'" + got(g.controller->status()));
  const auto transcribed = g.controller.capture->requests().back().file;
  // The file goes once the engine has let go of it.
  waitFor([&] { return engine->cancellations() == 1; }, "The cancelled transcription must end");
  waitFor([&] { return !std::filesystem::exists(transcribed); },
          "A cancelled transcription must delete its audio");
  expect(g.fixture.pasteboard->writes == 0 && g.fixture.events->events.empty(),
         "A cancelled transcription must deliver nothing");
  run.pass("recording and transcription cancellation, audio cleanup, idle Escape");
}

void checkHoldOrTap(SelfTestRun& run) {
  for (const auto& hold : kHoldCases) {
    GestureController g(run);
    g.press(100);
    g.waitForRecording();
    g.press(100.05);  // key repeat is not a second press
    expect(g.recording(), std::string("Key repeat must not stop the recording (") + hold.name + ")");
    g.release(100 + hold.heldSeconds);
    expect(g.recording() == hold.keepsRecording,
           std::string(hold.name) +
               (hold.keepsRecording ? " must leave the recording running" : " must stop it"));
    if (hold.keepsRecording) {
      g.press(110);  // the next tap ends a toggled dictation
      expect(!g.recording(), std::string("The next press must stop the recording after ") + hold.name);
      g.release(110.1);
    }
    g.controller.waitUntilIdle();
    expect(g.fixture.pasteboard->writes == 1,
           std::string("The dictation must be delivered once after ") + hold.name);
  }
  checkEscapeDuringHold(run);
  checkPressWhileTranscribing(run);
  checkPressWhileCapturingShortcut(run);

  // A press that cannot start (no model) is forgotten at once.
  GestureController g(run);
  g.controller->engine = nullptr;
  g.press(200);
  expect(!g.controller->dictation().shortcutGesture().pendingPress,
         "A refused press must not be kept as pending");
  g.release(201);
  expect(g.controller->phase() == ControllerPhase::idle, "A refused press must leave the controller idle");
  run.pass(
      "hold or tap \u2014 toggle, hold, hold below the threshold, the threshold edge, Escape, refused and "
      "repeated presses, and the Escape, transcription, and Settings paths");
}

}  // namespace quedra::selftest
