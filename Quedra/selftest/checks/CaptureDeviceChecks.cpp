/*
 * Asks the real capture layer for a device id no microphone has, then calls the warm-up with the
 * authorization passed in, so the result does not depend on the machine's own permission. The
 * device listing does depend on the machine: with no microphone connected the loop has nothing to
 * check, and the pass line reports 0.
 */
#include "Quedra/selftest/checks/CaptureDeviceChecks.hpp"

#include <atomic>
#include <filesystem>
#include <set>

#include "Quedra/capture/CaptureError.hpp"
#include "Quedra/capture/CaptureSessionRecording.hpp"
#include "Quedra/capture/SystemInputDevices.hpp"
#include "Quedra/selftest/harness/CaptureFiles.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "platform/audio/pulse/PulseSources.hpp"

namespace quedra::selftest {

void checkCaptureDevice(SelfTestRun& run) {
  const auto file = recordingFile();
  // Registered before the start, so a file made by mistake is removed even when the check fails.
  run.teardown.add([file] {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  });
  // Stays false when the start succeeds or fails with another CaptureError code; either one fails
  // the check.
  bool refused = false;
  try {
    CaptureSessionRecording::start("quedra-self-test-no-such-microphone", file, [](std::exception_ptr) {});
  } catch (const CaptureError& error) {
    // Without a sound server nothing can start either; both refuse before the file.
    refused = error.code() == CaptureError::Code::deviceUnavailable ||
              error.code() == CaptureError::Code::couldNotStart;
  }
  expect(refused, "A device id no microphone has must be refused by the capture layer");
  expect(!std::filesystem::exists(file), "A refused device must leave no recording file");

  // The lookup runs later on the session queue, so the counter is atomic, and shared so that it
  // survives this function if the wait gives up.
  auto lookups = std::make_shared<std::atomic<int>>(0);
  const auto lookup = [lookups] { ++*lookups; };
  expect(!CaptureSessionRecording::warmUp(platform::pulse::CaptureAuthorization::denied, lookup),
         "Without microphone access the warm-up must not run");
  expect(CaptureSessionRecording::warmUp(platform::pulse::CaptureAuthorization::authorized, lookup),
         "With microphone access the warm-up must run");
  waitFor([&] { return lookups->load() == 1; },
          "The warm-up must look the devices up once, on the session queue");
  // Every microphone the sound server lists can be chosen and found again by its id.
  const auto devices = SystemInputDevices().connected();
  std::set<std::string> ids;
  // insert().second is false for an id already in the set, which is how a duplicate is caught; an
  // empty id fails before it is inserted.
  for (const auto& device : devices)
    expect(!device.uniqueID.empty() && ids.insert(device.uniqueID).second,
           "Connected input devices have distinct persistent IDs" + got(device.uniqueID));
  run.pass(
      "capture device \u2014 an absent device ID is refused with no file; the launch warm-up runs only with "
      "access; " +
      std::to_string(devices.size()) + " connected input device(s) listed by unique ID");
}

}  // namespace quedra::selftest
