/*
 * Builds a real Controller around scripted doubles and drives it through dictations. The
 * constructor fills the controller's services, engine and loaded model, and the run's adjustment
 * comes last. The dictate method then chains the other steps: script the answer, start, stop, wait
 * for idle. Each wait has to succeed before the next step, since the controller's work goes on
 * after a call returns.
 */
#include "Quedra/selftest/harness/TestController.hpp"

#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/Transcription.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/system/ProcessArguments.hpp"

namespace quedra::selftest {
namespace {

// The level a recording must reach before a stop counts as speech.
constexpr float kSpeechGate = -55;
constexpr AudioLevels kSpeaking{-20, -10};

}  // namespace

TestController::TestController(const SelfTestRun& run, std::shared_ptr<HistoryStorage> history,
                               std::shared_ptr<StatsStorage> stats) {
  // Checked before the Controller exists, so a refused process never constructs one.
  expect(selfTestSwitchIsOn(), "Test controllers need the process to run with --self-test");
  controller = std::make_shared<Controller>(std::move(history), std::move(stats), nullptr);
  auto& services = controller->services();
  services.captureStarter = ScriptedCapture::starter(capture);
  services.inputDevices = devices;
  services.shortcutRegistrar = registrar;
  services.microphoneRequest = [] { return true; };
  controller->engine = engine;
  controller->loadedModel.set(controller->model());
  // Someone speaking: a stop is transcribed (the capture double alone reads as silence).
  capture->scriptLevels(kSpeaking);
  // Last, so that the adjustment can replace any double or level set above.
  if (run.adjustController) run.adjustController(*this);
}

void TestController::startRecording() {
  expect(controller->dictation().startDictation(), "A dictation must start while idle with a model loaded");
  waitFor([&] { return controller->phase() == ControllerPhase::recording; },
          "The dictation must reach recording" + got(controller->status()));
  // The recording phase alone is not enough: a stop before the peak passes the gate of -55 would
  // not count as speech. The scripted levels of -20 and -10 lie above it.
  waitFor([&] { return controller->dictation().peak() > kSpeechGate; },
          "The recording's meter must read the capture's level");
}

void TestController::waitUntilIdle() {
  waitFor([&] { return !controller->transcription().task() && controller->phase() == ControllerPhase::idle; },
          "The transcription must end and the controller return to idle" + got(controller->status()));
}

void TestController::dictate(const std::string& text) {
  // Scripted before the recording starts, so the answer is in place when the stop leads to
  // transcription.
  engine->answer(text);
  startRecording();
  controller->dictation().stop();
  waitUntilIdle();
}

}  // namespace quedra::selftest
