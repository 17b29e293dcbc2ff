/*
 * Drives one controller through recordings that end in unusual ways, with a scripted capture,
 * engine, device list and clock in place of real hardware and time. Each check must leave the
 * controller idle, because the next one begins by starting a dictation. The usual pattern is to
 * note the recording and its temporary file while they are current, cause the event, and then ask
 * whether the capture was stopped, the file deleted and the status right. Levels, the chosen
 * microphone and the failing start outlast the step that sets them, so they are put back for later
 * recordings.
 */
#include "Quedra/selftest/checks/RecordingEdgeChecks.hpp"

#include <filesystem>

#include "Quedra/capture/CaptureError.hpp"
#include "Quedra/capture/MicrophoneChoice.hpp"
#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/selftest/harness/HistoryFixture.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"

namespace quedra::selftest {
namespace {

using std::filesystem::exists;

// Wraps the error as an exception_ptr, the form in which the scripted capture and its failure
// callback take errors.
std::exception_ptr captureError(CaptureError::Code code) {
  return std::make_exception_ptr(CaptureError(code));
}

// Moves the controller's clock by hand, so ten minutes pass without waiting for them. Seconds are
// a double, which lets callers ask for 1.5, and the cast cuts off what is finer than the clock's
// tick.
void advance(HistoryController& controller, double seconds) {
  controller.clock->advance(
      std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(seconds)));
}

// Starts a dictation with `levels` and waits until the meter has read them.
void startWithLevels(HistoryController& controller, AudioLevels levels) {
  // Scripted before the start, so that the first reading already sees these levels. Waiting for a
  // reading matters too: stopped earlier, the recording might have no peak to judge.
  controller.capture->scriptLevels(levels);
  expect(controller->dictation().startDictation(), "A dictation must start while idle");
  waitFor(
      [&] {
        // The list can still be empty on early polls, so that is tested before back() is called.
        const auto recordings = controller.capture->recordings();
        return controller->phase() == ControllerPhase::recording && !recordings.empty() &&
               recordings.back()->levelReads() > 0;
      },
      "The meter must read the recording" + got(controller->status()));
}

// Returns a copy of the path and must be called while the recording is current. The controller
// clears its URL when the recording ends, and the callers need the path after that to see that the
// file is gone.
std::filesystem::path currentFile(HistoryController& controller) {
  const auto& url = controller->dictation().recordingURL();
  expect(url && exists(*url), "A recording must have its temporary file");
  return *url;
}

void checkCap(HistoryController& controller) {
  controller.engine->answer("Captured words");
  controller.startRecording();
  const auto file = currentFile(controller);
  // Held on to here because the controller no longer has a recording after the cap, which is when
  // the stop count is read.
  const auto recording = controller.capture->recordings().back();
  advance(controller, 599);
  // Seeing 599 proves that the controller has handled the new time. Without this wait the next
  // line could pass merely because no tick had arrived yet.
  waitFor([&] { return controller->seconds() == 599; }, "The meter must count the recording's seconds");
  expect(controller->phase() == ControllerPhase::recording, "Recording continues before 10 minutes");
  // 599 + 1 = 600 seconds, exactly ten minutes: reaching the limit is enough, it need not be
  // passed.
  advance(controller, 1);
  waitFor([&] { return controller->phase() != ControllerPhase::recording; }, "Recording stops at 10 minutes");
  expect(recording->stops() == 1 && !controller->dictation().recording(), "Recording stops at 10 minutes");
  // Leaving the recording phase is not the end of the dictation; the transcript and the deletion
  // of the file are looked at once the controller is idle.
  controller.waitUntilIdle();
  expect(controller->newestTranscript() == "Captured words" && !exists(file),
         "A capped recording is transcribed and its file deleted" + got(controller->newestTranscript()));
}

void checkGate(HistoryController& controller) {
  // The two sides of the limit: a peak of -55 still counts as silence and -54 as speech, so a peak
  // equal to -55 does not pass the gate.
  const struct {
    float peak;
    bool transcribed;
  } cases[] = {{-55, false}, {-54, true}};
  for (const auto& each : cases) {
    // The engine's count carries over from earlier dictations, so each case compares with its own
    // starting value.
    const int calls = controller.engine->calls();
    startWithLevels(controller, {-70, each.peak});
    const auto file = currentFile(controller);
    advance(controller, 1.5);
    controller->dictation().stop();
    controller.waitUntilIdle();
    const bool noSpeech = controller->status() == "No speech detected";
    // For -55 the status must be the no-speech one and the count unchanged; for -54 the status
    // must differ and the count must have grown. Asking for both catches a silent recording that
    // is labelled correctly but still sent to the engine.
    expect(noSpeech != each.transcribed && (controller.engine->calls() > calls) == each.transcribed,
           "A peak of " + std::to_string(static_cast<int>(each.peak)) + " dBFS is " +
               (each.transcribed ? "transcribed" : "no speech") + got(controller->status()));
    expect(!exists(file), "The temporary file is deleted after every stop");
  }
  // The scripted levels stay in force, so a peak of -10, well above the gate, is set for the
  // recordings of the later checks.
  controller.capture->scriptLevels({-20, -10});
}

void checkCancel(HistoryController& controller) {
  controller.startRecording();
  const auto file = currentFile(controller);
  const auto recording = controller.capture->recordings().back();
  controller->dictation().cancel();
  // Read at once, with no wait: cancel must have done all of this by the time it returns.
  expect(controller->phase() == ControllerPhase::idle && controller->status() == "Cancelled" &&
             recording->stops() == 1 && !exists(file),
         "Cancel stops capture and deletes the temporary file");
}

void checkDeviceLeavingDuringStart(HistoryController& controller) {
  const InputDevice usb{"usb-1", "USB Microphone"};
  controller.devices->set({usb}, InputDevice{"builtin", "Built-in"});
  controller->microphones().choose(MicrophoneChoice::device(usb));
  // Listed when the dictation starts, gone by the time the capture opens it.
  controller.capture->makeUnavailable(usb.uniqueID);
  // Earlier checks have made requests too, so the new ones are counted from here. With 3 before
  // there must be 5 after: index 3 asks for the USB device and index 4, naming no device, for the
  // system default. A second retry would make 6.
  const auto before = controller.capture->requests().size();
  controller.startRecording();
  const auto requests = controller.capture->requests();
  expect(requests.size() == before + 2 && requests[before].device == usb.uniqueID && !requests.back().device,
         "A microphone that leaves while capture starts is replaced once by the system default");
  expect(controller->microphoneFallback().has_value() &&
             controller->status() == controller->microphoneFallback()->overlayStatus(),
         "The replacement is told on the overlay" + got(controller->status()));
  expect(requests[before].file == requests.back().file,
         "The replacement records into the dictation's own file");
  controller->dictation().cancel();
  expect(!exists(requests.back().file), "Cancelling the replacement deletes its file");
  // The USB device stays unavailable in the scripted capture, so the choice is put back before
  // later checks start recording.
  controller->microphones().choose(MicrophoneChoice::systemDefault());
}

void checkStaleStart(SelfTestRun& run, HistoryController& controller) {
  // A first start is held open, its dictation fails, a second dictation records, and only then
  // does the first start return, with an error of its own. That late error belongs to the first
  // dictation and must not touch the second.
  controller.capture->holdNextStart();
  // Whatever happens below, no start may stay held: its thread would outlive the run.
  run.teardown.add([capture = controller.capture] { capture->releaseHeldStart(nullptr); });
  expect(controller->dictation().startDictation(), "A dictation must start while idle");
  waitFor([&] { return controller.capture->hasHeldStart(); }, "The capture start must be held open");
  // A copy of the request, because its file and its callback are still needed after newer requests
  // have followed it.
  const auto held = controller.capture->requests().back();
  held.onFailure(captureError(CaptureError::Code::interrupted));
  // The URL must go although the start itself has not returned yet; that is what leaves room for
  // the next dictation.
  waitFor([&] { return !controller->dictation().recordingURL(); },
          "A failure while starting ends the dictation");
  controller.startRecording();
  const auto file = currentFile(controller);
  const auto recording = controller.capture->recordings().back();
  controller.capture->releaseHeldStart(captureError(CaptureError::Code::couldNotStart));
  // The deletion of the old file shows that the late error has been dealt with; the checks on the
  // second recording mean something only after that.
  waitFor([&] { return !exists(held.file); }, "The stale start's file must be deleted");
  pump();
  // Comparing the URL with the second file and asking for zero stops would reveal a cleanup aimed
  // at the wrong recording.
  expect(controller->phase() == ControllerPhase::recording && controller->status() == "Listening" &&
             controller->dictation().recordingURL() == file && recording->stops() == 0 && exists(file),
         "A stale start's error leaves the next recording running" + got(controller->status()));
  controller->dictation().cancel();
}

// The capture reports a failure while it is still starting: the dictation ends as failed,
// its file goes, and the next one records as usual.
void checkFailureWhileStarting(HistoryController& controller) {
  // Idle is also the phase before the start, so the wait below asks for one more recording than
  // this count as well as for idle.
  const auto started = controller.capture->recordings().size();
  controller.capture->failWhileStarting(true);
  expect(controller->dictation().startDictation(), "A dictation must start while idle");
  waitFor(
      [&] {
        return controller.capture->recordings().size() > started &&
               controller->phase() == ControllerPhase::idle;
      },
      "A failure reported while the capture starts ends the dictation" + got(controller->status()));
  // Turned off before the next start, which has to record normally.
  controller.capture->failWhileStarting(false);
  const auto failed = controller.capture->requests().back();
  const auto recording = controller.capture->recordings().back();
  // Lets late reports arrive first, so that the status checked is the one that stays.
  pump();
  expect(controller->status() ==
             std::string("Recording failed: ") + CaptureError::description(CaptureError::Code::interrupted),
         "A failure while starting reports the failure" + got(controller->status()));
  // The capture did produce a recording despite the failure, so it must be stopped, and exactly
  // once.
  expect(recording->stops() == 1 && !exists(failed.file) && !controller->dictation().recordingURL(),
         "A failure while starting stops the recording and deletes its file");
  controller.startRecording();
  controller->dictation().cancel();
}

void checkFailedStop(HistoryController& controller) {
  const auto entries = controller->history().entries().size();
  controller.startRecording();
  const auto file = currentFile(controller);
  advance(controller, 3);
  // Makes the coming stop itself fail, three seconds into the recording. The controller must still
  // leave the recording phase and remove the file, and the unchanged number of History entries
  // shows that no transcript was stored.
  controller.capture->recordings().back()->failStop(captureError(CaptureError::Code::unsupportedFormat));
  controller->dictation().stop();
  expect(controller->phase() == ControllerPhase::idle && !controller->dictation().recording() &&
             !controller->dictation().recordingURL() && !exists(file),
         "A failed stop ends the recording and deletes its file");
  expect(controller->status() == std::string("Recording failed: ") +
                                     CaptureError::description(CaptureError::Code::unsupportedFormat) &&
             controller->history().entries().size() == entries,
         "A failed stop reports its failure and transcribes nothing" + got(controller->status()));
}

void checkEndedRecordingFailure(HistoryController& controller) {
  controller.startRecording();
  // Keeps the first request so that its failure callback can be called after that recording has
  // ended normally.
  const auto ended = controller.capture->requests().back();
  controller->dictation().stop();
  controller.waitUntilIdle();
  controller.startRecording();
  const auto file = currentFile(controller);
  const auto recording = controller.capture->recordings().back();
  // The report comes through the first recording's callback while the second one runs. The
  // controller has to go by which recording a failure belongs to, not just by whether something is
  // being recorded.
  ended.onFailure(captureError(CaptureError::Code::interrupted));
  // The report travels through the main loop like any other: let it arrive.
  pump();
  expect(controller->phase() == ControllerPhase::recording && recording->stops() == 0,
         "A failure from an ended recording is ignored");
  controller->dictation().cancel();
  expect(!exists(file), "The recording after it still cleans up");
}

}  // namespace

void checkRecordingEdges(SelfTestRun& run) {
  // One controller serves all the checks, with History and statistics kept in memory.
  HistoryController controller(run, std::make_shared<InMemoryHistoryStorage>(),
                               std::make_shared<InMemoryStatsStorage>());
  historyDelivery(run).install(*controller);
  checkCap(controller);
  checkGate(controller);
  checkCancel(controller);
  checkDeviceLeavingDuringStart(controller);
  checkStaleStart(run, controller);
  checkFailureWhileStarting(controller);
  checkFailedStop(controller);
  checkEndedRecordingFailure(controller);
  run.pass(
      "capture lifecycle edges \u2014 10-minute cap, -55 dBFS gate, cancel, a microphone leaving while "
      "capture "
      "starts, a stale start, a failure while starting, a failed stop, and a failure from an ended "
      "recording");
}

}  // namespace quedra::selftest
