// Controllers for the checks: the application's own Controller, which under "--self-test"
// keeps History, Stats, the login item, typing speed, microphone choice and shortcut
// saving in memory, with the doubles of a dictation without microphone or model put in:
// a scripted capture, a scripted engine (loaded), scripted input devices, and the
// registrar of a scripted shortcut. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/selftest/doubles/ScriptedCapture.hpp"
#include "Quedra/selftest/doubles/ScriptedEngine.hpp"
#include "Quedra/selftest/doubles/ScriptedInputDevices.hpp"
#include "Quedra/selftest/doubles/ScriptedRegistrar.hpp"

namespace quedra::selftest {

struct SelfTestRun;

struct TestController {
  // Applies the run's adjustment once the doubles are in. The capture records at a
  // speaking level. Throws SelfTestFailure unless the process runs with "--self-test" (the
  // controller would otherwise work on the user's files).
  explicit TestController(const SelfTestRun& run, std::shared_ptr<HistoryStorage> history = nullptr,
                          std::shared_ptr<StatsStorage> stats = nullptr);

  Controller* operator->() const { return controller.get(); }
  Controller& operator*() const { return *controller; }

  // Records one dictation through the whole road (start, capture, stop, transcription,
  // delivery) with `text` as the engine's answer; returns when the controller is idle
  // again. Throws SelfTestFailure when a step does not happen in time.
  void dictate(const std::string& text);
  // Starts a dictation and waits until it records with a level above the speech gate.
  void startRecording();
  // Waits until the transcription and its delivery are over and the phase is idle.
  void waitUntilIdle();

  std::shared_ptr<Controller> controller;
  std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
  std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
  std::shared_ptr<ScriptedInputDevices> devices = std::make_shared<ScriptedInputDevices>();
  std::shared_ptr<ScriptedRegistrar> registrar = std::make_shared<ScriptedRegistrar>();
};

}  // namespace quedra::selftest
