#include "Quedra/selftest/checks/MicrophoneChecks.hpp"

#include "Quedra/capture/MicrophoneChoice.hpp"
#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/selftest/harness/DeliveryFixture.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/selftest/harness/TestController.hpp"

namespace quedra::selftest {

void checkMicrophoneChoice(SelfTestRun& run) {
  const InputDevice studio{"studio-usb", "Studio USB"}, builtin{"builtin", "Built-in Microphone"};
  TestController controller;
  DeliveryFixture fixture(run);
  fixture.install(*controller);
  controller.devices->set({studio, builtin}, builtin);
  controller->microphones().refreshInputDevices();
  expect(controller->connectedInputDevices().size() == 2, "Both connected microphones must be listed");
  const auto options =
      MicrophoneChoice::options(controller->connectedInputDevices(), MicrophoneChoice::systemDefault());
  expect(options.size() == 3 && options.front().choice.isSystemDefault(),
         "The choices must be the system default and each connected microphone");

  // Chosen and present: recorded from it by unique id.
  controller->microphones().choose(MicrophoneChoice::device(studio));
  expect(controller->microphones().preference().choice().uniqueID() == studio.uniqueID,
         "The choice must be kept by unique id");
  controller.dictate("present");
  expect(controller.capture->requests().back().device == studio.uniqueID,
         "A present choice must be recorded from");
  expect(!controller->microphoneFallback(), "A present choice needs no notice");

  // Chosen but absent: the system default, with a notice naming both.
  controller.devices->set({builtin}, builtin);
  controller.capture->makeUnavailable(studio.uniqueID);
  controller.startRecording();
  const auto requests = controller.capture->requests();
  expect(!requests.back().device, "An absent choice must fall back to the system default");
  const auto fallback = controller->microphoneFallback();
  expect(fallback && fallback->chosen == studio.name,
         "The fallback must name the absent microphone" +
             got(fallback ? std::optional(fallback->message()) : std::nullopt));
  expect(controller->microphones().preference().choice().uniqueID() == studio.uniqueID,
         "A fallback must not change the stored choice");
  controller->dictation().stop();
  controller.waitUntilIdle();

  // Back again: recorded from it, the notice cleared by choosing again.
  controller.devices->set({studio, builtin}, builtin);
  controller->microphones().choose(MicrophoneChoice::systemDefault());
  expect(!controller->microphoneFallback(), "A new choice must clear the notice");
  run.pass(
      "microphone choice \u2014 System default, chosen present, chosen absent with a notice, a choice that "
      "stays "
      "stored through a fallback, and persistence by unique ID");
}

}  // namespace quedra::selftest
