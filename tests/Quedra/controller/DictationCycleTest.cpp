// The front half of a dictation against the controller with doubles: the hold-or-tap
// gesture through the hot key, the microphone request, the capture start and its
// fallback, the recording tick and the early ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "Quedra/capture/CaptureError.hpp"
#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/HomeState.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/controller/PasteLast.hpp"
#include "Quedra/controller/Permissions.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/shortcuts/HotKey.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "platform/core/Paths.hpp"
#include "tests/Quedra/support/DictationFixture.hpp"

namespace quedra {
namespace {

using Phase = Controller::Phase;
using testing::DictationFixture;

// The status once the fixture's engine text reached the editor.
constexpr const char* kPasted = "Paste sent to Editor \u00B7 Ctrl+V \u00B7 0.0s";

// One row of the gesture table: a script of steps and what it must come to.
//   press, release, escape   the hot key's events
//   settle                   the microphone answers and the capture starts
//   wait:<s>                 virtual time passes
struct Gesture {
  const char* name;
  // Steps separated by spaces, run from left to right on virtual time.
  const char* script;
  Phase phase;         // after the script
  int transcriptions;  // engine calls after everything settled
  const char* status;  // after everything settled
};

// GoogleTest finds this function by the argument's type and prints the row's name instead of its
// raw bytes.
void PrintTo(const Gesture& gesture, std::ostream* out) { *out << gesture.name; }

class GestureTest : public DictationFixture, public ::testing::WithParamInterface<Gesture> {};

// Each row is checked at two moments: the phase right after the script, then the engine calls and
// the status once everything has settled. A row can therefore expect the transcribing phase
// together with a status that says the text was pasted.
TEST_P(GestureTest, EndsAsTheTableSays) {
  const Gesture& gesture = GetParam();
  std::istringstream steps(gesture.script);
  for (std::string step; steps >> step;) {
    if (step == "press")
      press();
    else if (step == "release")
      release();
    else if (step == "escape")
      escape();
    else if (step == "settle")
      settle();
    else if (step.rfind("wait:", 0) == 0)
      loop->advance(std::stod(step.substr(5)));
    else
      FAIL() << "unknown step " << step;
  }
  // Must be read before settle(), which lets the transcription finish and the phase go back to
  // idle.
  EXPECT_EQ(phase(), gesture.phase);
  settle();
  EXPECT_EQ(static_cast<int>(engine->files.size()), gesture.transcriptions);
  EXPECT_EQ(controller->status(), gesture.status);
}

// A key held for 0.4 seconds or more counts as a hold and its release stops the recording; 0.39 is
// a tap and the recording goes on until the next press. The time counts only if the capture runs:
// a release after 2 seconds that arrives during the microphone request is still a tap. Escape
// works while recording or transcribing and is ignored while requesting or idle. A press during
// transcription starts nothing.
const Gesture kGestures[] = {
    {"HoldTalksWhileHeld", "press settle wait:1.5 release", Phase::transcribing, 1, kPasted},
    {"TapKeepsRecording", "press settle wait:0.2 release wait:3", Phase::recording, 0, "Listening"},
    {"ReleaseJustUnderTheThresholdIsATap", "press settle wait:0.39 release", Phase::recording, 0,
     "Listening"},
    {"ReleaseAtTheThresholdIsAHold", "press settle wait:0.4 release", Phase::transcribing, 1, kPasted},
    {"TapAgainStops", "press settle release wait:2 press", Phase::transcribing, 1, kPasted},
    {"ReleaseOfTheStoppingPressDoesNothing", "press settle release wait:2 press release", Phase::transcribing,
     1, kPasted},
    {"ReleaseDuringThePermissionRequestActsAsATap", "press wait:2 release settle", Phase::recording, 0,
     "Listening"},
    {"RepeatedPressesOfAHeldKeyAreIgnored", "press settle press press wait:1 release", Phase::transcribing, 1,
     kPasted},
    {"EscapeWhileRecordingCancels", "press settle release wait:1 escape", Phase::idle, 0, "Cancelled"},
    {"ReleaseAfterEscapeDuringAHoldDoesNothing", "press settle wait:1 escape release", Phase::idle, 0,
     "Cancelled"},
    // The engine was already at work; what it returns is dropped.
    {"EscapeWhileTranscribingCancels", "press settle release wait:1 press escape", Phase::idle, 1,
     "Cancelled"},
    {"EscapeWhileRequestingIsNotTaken", "press escape release settle", Phase::recording, 0, "Listening"},
    {"EscapeWhenIdleIsNotTaken", "escape", Phase::idle, 0, "Choose a model to get started"},
    {"PressWhileTranscribingIsRefused", "press settle release wait:1 press release press release",
     Phase::transcribing, 1, kPasted},
};

// Uses the row's name as the test's name. GoogleTest requires these to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, GestureTest, ::testing::ValuesIn(kGestures),
                         [](const auto& info) { return std::string(info.param.name); });

class DictationCycleTest : public DictationFixture {};

// A grabbed key does not reach other applications, so Escape may be held only as long as there is
// something to cancel. The test follows one dictation from request to idle and checks the grab in
// each phase.
TEST_F(DictationCycleTest, EscapeIsTakenOnlyWhileRecordingOrTranscribing) {
  EXPECT_FALSE(grabber->isGrabbed(XK_Escape));
  press();
  EXPECT_EQ(phase(), Phase::requesting);
  EXPECT_FALSE(grabber->isGrabbed(XK_Escape));
  settle();
  EXPECT_TRUE(grabber->isGrabbed(XK_Escape));
  // Released without any time passing, so this is a tap and the recording continues until the
  // second press.
  release();
  loop->advance(1);
  press();
  EXPECT_EQ(phase(), Phase::transcribing);
  EXPECT_TRUE(grabber->isGrabbed(XK_Escape));
  settle();
  EXPECT_EQ(phase(), Phase::idle);
  EXPECT_FALSE(grabber->isGrabbed(XK_Escape));
  // Assigning idle again keeps it released.
  controller->phase.set(Phase::idle);
  EXPECT_FALSE(grabber->isGrabbed(XK_Escape));
}

TEST_F(DictationCycleTest, ARecordingShowsTheMicrophoneWorksAfterTheSoundServerWasAway) {
  // The line shown to the user follows the last known access state, so the state is refreshed
  // after the double is changed.
  microphoneStatus = MicrophoneAccess::unavailable;
  controller->permissions().refresh();
  EXPECT_EQ(controller->homeState().readinessLine(),
            "The sound server is not answering \u00B7 dictation resumes once it is back");
  startRecording();
  // A capture that started proves that the microphone can be used, and this replaces the stale
  // state without another refresh().
  EXPECT_EQ(controller->microphone(), MicrophoneAccess::granted);
  EXPECT_EQ(controller->homeState().readinessLine(),
            "Ready \u00B7 Parakeet v3 \u00B7 Ctrl+Alt+Space to dictate");
}

TEST_F(DictationCycleTest, RecordingStartsWithItsFileOverlayAndTick) {
  startRecording();
  ASSERT_EQ(capture.calls.size(), 1u);
  const auto file = capture.calls[0].file;
  EXPECT_EQ(file.parent_path(), platform::paths::temporary());
  const std::string name = file.filename().string();
  EXPECT_EQ(name.rfind("quedra-", 0), 0u);
  EXPECT_EQ(name.substr(name.size() - 4), ".wav");
  // Seven characters of prefix are followed by 36 of UUID and then .wav. Parsing the middle and
  // writing it out again gives upper case, so the two are equal only if the name was already
  // written that way.
  EXPECT_EQ(name.substr(7, 36), platform::Uuid::parse(name.substr(7, 36))->string()) << "upper-case UUID";
  EXPECT_EQ(controller->dictation().recordingURL(), file);
  // No device is passed for the system default, which leaves the selection to the capture.
  EXPECT_EQ(capture.calls[0].device, std::nullopt) << "the system default";
  EXPECT_EQ(controller->status(), "Listening");
  ASSERT_NE(ui->overlay, nullptr);
  EXPECT_TRUE(ui->overlay->visible);
  // The peak starts at the level of silence, so any sound raises it.
  EXPECT_EQ(controller->dictation().peak(), -160.0f);

  // The first number drives the level shown and the second the peak.
  capture.last->current = {-27.5f, -12};
  loop->advance(1.0 / 60);
  // The input is (-27.5 + 55) / 55 = 0.5. A rising level covers three quarters of the way in one
  // tick, so from 0 it reaches 0.375.
  EXPECT_DOUBLE_EQ(controller->level(), 0.5 * 0.75) << "attack toward (-27.5 + 55) / 55";
  EXPECT_EQ(controller->dictation().peak(), -12.0f);
  capture.last->current = {-160, -40};
  loop->advance(1.0 / 60);
  // The input is now below the range and counts as 0. A falling level covers only 0.3 of the way,
  // from 0.375 to 0.2625.
  EXPECT_DOUBLE_EQ(controller->level(), 0.375 * 0.7) << "release by 0.3 toward silence";
  EXPECT_EQ(controller->dictation().peak(), -12.0f) << "the peak keeps its highest value";
  loop->advance(2.5);
  // About 2.53 seconds have passed in total; the counter shows whole seconds and rounds down.
  EXPECT_EQ(controller->seconds(), 2);
}

TEST_F(DictationCycleTest, TheTickStopsTheRecordingWhenTenMinutesAreReached) {
  startRecording();
  // Just before the limit the counter shows 599 and the recording still runs. The next 0.2 seconds
  // pass 600, and the recording is transcribed as after a normal stop, not thrown away.
  loop->advance(599.9);
  EXPECT_EQ(phase(), Phase::recording);
  EXPECT_EQ(controller->seconds(), 599);
  loop->advance(0.2);
  EXPECT_EQ(phase(), Phase::transcribing);
}

TEST_F(DictationCycleTest, WithoutAnEngineAPressOpensTheMainWindow) {
  controller->engine = nullptr;
  // The fixture may have shown the window already, so the test compares with the count from before
  // the press.
  const int windowsShown = ui->window->makeKeyCount;
  press();
  release();
  EXPECT_EQ(phase(), Phase::idle);
  EXPECT_EQ(ui->window->makeKeyCount, windowsShown + 1);
  // Without an engine there is nothing to record for, so the microphone is not even requested.
  EXPECT_EQ(microphoneAsks, 0);
}

TEST_F(DictationCycleTest, APressWhileSettingsCapturesAShortcutStartsNothing) {
  controller->capturingShortcut.set(true);
  press();
  release();
  EXPECT_EQ(phase(), Phase::idle);
  // The ignored press must leave no trace in the gesture; a key still marked as down would make
  // the next real press look like a repeat.
  EXPECT_FALSE(controller->dictation().shortcutGesture().keyIsDown);
}

TEST_F(DictationCycleTest, RefusedMicrophoneAccessEndsWithTheSettingsHint) {
  microphoneGranted = false;
  press();
  settle();
  EXPECT_EQ(phase(), Phase::idle);
  EXPECT_EQ(controller->status(), "Enable the microphone in the desktop's sound settings.");
  // The press that waited for the answer has to be dropped, or it would carry over into the next
  // dictation.
  EXPECT_FALSE(controller->dictation().shortcutGesture().pendingPress);
  EXPECT_TRUE(capture.calls.empty());
}

TEST_F(DictationCycleTest, AChosenDeviceThatIsNotConnectedRecordsTheDefaultWithANote) {
  controller->microphones().choose(MicrophoneChoice::device({"usb-1", "Studio USB"}));
  // Names the device behind the system default. It is used only for the texts; the capture is
  // still started without a device.
  devices->fallback = InputDevice{"built-in", "Built-in Microphone"};
  startRecording();
  // The chosen device is known to be absent beforehand, so there is a single start and no failed
  // attempt with its id.
  ASSERT_EQ(capture.calls.size(), 1u);
  EXPECT_EQ(capture.calls[0].device, std::nullopt);
  EXPECT_EQ(controller->status(), "Using Built-in Microphone \u00B7 Studio USB not connected");
  EXPECT_EQ(controller->microphoneFallback(), (MicrophoneFallback{"Studio USB", "Built-in Microphone"}));
}

TEST_F(DictationCycleTest, AChosenDeviceThatVanishesWhileStartingIsRetriedOnceWithTheDefault) {
  controller->microphones().choose(MicrophoneChoice::device({"usb-1", "Studio USB"}));
  // The device is still listed, so the capture is first tried with it; only the start itself shows
  // that it is gone.
  devices->devices = {{"usb-1", "Studio USB"}};
  capture.failures = {std::make_exception_ptr(CaptureError(CaptureError::Code::deviceUnavailable))};
  startRecording();
  ASSERT_EQ(capture.calls.size(), 2u);
  EXPECT_EQ(capture.calls[0].device, "usb-1");
  // The second attempt goes to the system default and writes to the same file, so a single
  // recording has to be cleaned up later. No name is known for the default here, which is why the
  // status speaks only of the system default.
  EXPECT_EQ(capture.calls[1].device, std::nullopt);
  EXPECT_EQ(capture.calls[1].file, capture.calls[0].file);
  EXPECT_EQ(phase(), Phase::recording);
  EXPECT_EQ(controller->status(), "Using the system default \u00B7 Studio USB not connected");
}

TEST_F(DictationCycleTest, ACaptureThatCannotStartShowsItsErrorAndLeavesNoFile) {
  controller->microphones().choose(MicrophoneChoice::device({"usb-1", "Studio USB"}));
  devices->devices = {{"usb-1", "Studio USB"}};
  // One failure for each attempt: the first leads to the retry, the second ends the dictation. The
  // status shows the second error, the one that was final.
  capture.failures = {std::make_exception_ptr(CaptureError(CaptureError::Code::deviceUnavailable)),
                      std::make_exception_ptr(CaptureError(CaptureError::Code::couldNotStart))};
  press();
  settle();
  EXPECT_EQ(capture.calls.size(), 2u) << "no second retry";
  EXPECT_EQ(phase(), Phase::idle);
  EXPECT_EQ(controller->status(), CaptureError::description(CaptureError::Code::couldNotStart));
  EXPECT_FALSE(std::filesystem::exists(capture.calls[0].file));
  // Both the file and the reference to it must be gone, so that a later cleanup does not act on an
  // old path.
  EXPECT_FALSE(controller->dictation().recordingURL());
  EXPECT_TRUE(ui->window->visible);
}

// The failure arrives while the start is still under way, so there is no running capture to stop
// yet. When the start then returns one, it belongs to a dictation that is already over and must be
// stopped at once, or the microphone would stay open.
TEST_F(DictationCycleTest, AFailureWhileCaptureStartsEndsTheDictationOnceAndStopsTheLateCapture) {
  // The capture reports a failure before its start has returned.
  capture.reportWhileStarting = std::make_exception_ptr(CaptureError(CaptureError::Code::interrupted));
  press();
  settle();
  EXPECT_EQ(phase(), Phase::idle);
  EXPECT_EQ(controller->status(), "Recording failed: Audio input was interrupted");
  ASSERT_TRUE(capture.last);
  EXPECT_EQ(capture.last->stops, 1) << "the capture that started late is stopped";
  // The late capture had a file as well, and it is removed although the dictation ended before the
  // start did.
  EXPECT_FALSE(std::filesystem::exists(capture.calls.back().file));
}

TEST_F(DictationCycleTest, AFailureOfAnEarlierDictationLeavesTheCurrentOneRecording) {
  startRecording();
  // A copy, because the second recording adds to the list. It keeps the failure callback of the
  // first dictation usable after that one was cancelled.
  const auto first = capture.calls.back();
  controller->dictation().cancel();
  startRecording();
  // A report can arrive after its dictation has ended. It must be matched to the dictation it came
  // from, not to whichever is running now.
  first.onFailure(std::make_exception_ptr(CaptureError(CaptureError::Code::interrupted)));
  settle();
  EXPECT_EQ(phase(), Phase::recording);
  EXPECT_EQ(controller->status(), "Listening");
}

// With this error the recording is discarded and the engine is not called. An interruption, tested
// next, keeps what was said so far.
TEST_F(DictationCycleTest, AFailureWhileRecordingEndsTheDictation) {
  startRecording();
  const auto file = capture.calls.back().file;
  capture.calls.back().onFailure(
      std::make_exception_ptr(CaptureError(CaptureError::Code::unsupportedFormat)));
  settle();
  EXPECT_EQ(phase(), Phase::idle);
  EXPECT_EQ(controller->status(), "Recording failed: The microphone's audio format is not supported.");
  // Stopped exactly once, even though the capture itself reported the failure.
  EXPECT_EQ(capture.last->stops, 1);
  EXPECT_TRUE(engine->files.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  loop->advance(2.5);
  EXPECT_FALSE(ui->overlay->visible) << "the overlay hides 2.5 s later";
}

// The sound server went away or the microphone was unplugged: what was said up to then is
// transcribed and delivered, and every status says the input was interrupted.
TEST_F(DictationCycleTest, AnInterruptedRecordingIsTranscribedAndSaysSo) {
  const auto interrupted = std::make_exception_ptr(CaptureError(CaptureError::Code::interrupted));
  const std::string note = "Audio input was interrupted \u00B7 ";
  engine->text = "what was said";
  startRecording();
  loop->advance(2);  // two seconds of speech, by the ticks' levels
  const auto file = capture.calls.back().file;
  capture.calls.back().onFailure(interrupted);
  // Runs only what is already queued, so the transcribing phase can be seen before settle()
  // completes it.
  loop->runPending();
  EXPECT_EQ(phase(), Phase::transcribing);
  EXPECT_EQ(controller->status(), note + "Transcribing\u2026");
  EXPECT_EQ(capture.last->stops, 1) << "the file is finished before it is read";
  settle();
  ASSERT_EQ(engine->files.size(), 1u);
  EXPECT_EQ(engine->files[0], file);
  // The note stays in front of the final status too, so the user learns that the text may end
  // early even when the paste worked.
  EXPECT_EQ(controller->status(), note + kPasted);
  EXPECT_EQ(pasteboard->written, std::vector<std::string>{"what was said"});
  EXPECT_EQ(controller->history().entries().size(), 1u);
  // The temporary file is removed once its text has been delivered and stored.
  EXPECT_FALSE(std::filesystem::exists(file));

  // Nothing loud enough before the interruption: no speech, still said why it ended.
  startRecording();
  // No tick has run since the start, so the peak is still at silence and the recording counts as
  // empty.
  capture.calls.back().onFailure(interrupted);
  settle();
  EXPECT_EQ(controller->status(), note + "No speech detected");
  // Still one file, from the first half of the test: a silent recording is not sent to the engine.
  EXPECT_EQ(engine->files.size(), 1u);
  // A second report of the same recording changes nothing.
  capture.calls.back().onFailure(interrupted);
  settle();
  EXPECT_EQ(phase(), Phase::idle);
}

// Both actions would paste into the same editor, so a new dictation ends a paste that is still
// waiting.
TEST_F(DictationCycleTest, StartingADictationCancelsARunningPasteLast) {
  engine->text = "first";
  startRecording();
  loop->advance(1);
  press();
  release();
  settle();  // "first" is in the history
  // Keys that stay down keep the paste in its waiting step, which holds the task open until the
  // press below.
  modifiersDown = true;
  controller->pasteLast().paste();
  loop->runPending();  // parked in the wait for modifier keys
  // Kept in a variable because the press makes the controller let go of its task; the cancelled
  // state could not be checked otherwise.
  const auto pasteLast = controller->pasteLast().task();
  ASSERT_TRUE(pasteLast);
  press();
  EXPECT_TRUE(pasteLast->isCancelled());
  // The reference is cleared as well, so the controller no longer takes the cancelled paste for a
  // running one.
  EXPECT_FALSE(controller->pasteLast().task());
}

}  // namespace
}  // namespace quedra
