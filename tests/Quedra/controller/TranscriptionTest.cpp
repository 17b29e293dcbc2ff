// The back half of a dictation: the speech gate, the engine's answer, normalization and
// its fallback, the records and their refusals, and cancellation while the engine works.
#include <gtest/gtest.h>

#include <filesystem>

#include "Quedra/core/CancellationError.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/NormalizationFailure.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "tests/Quedra/support/DictationFixture.hpp"

namespace quedra {
namespace {

using Phase = Controller::Phase;

// Drives whole dictations through the controller with the keys a user would press. The engine,
// normalizer, capture and storages of the fixture are set beforehand, and each test then reads
// what was delivered, recorded and shown.
class TranscriptionTest : public testing::DictationFixture {
 protected:
  // Records for `seconds` at the given levels, stops with a press and lets everything run.
  std::filesystem::path dictate(double seconds, AudioLevels levels = {-20, -10}) {
    startRecording();
    // This can only follow startRecording, because last is the capture which that call began.
    capture.last->current = levels;
    loop->advance(seconds);
    // The second press ends the recording that startRecording left running.
    press();
    release();
    // The path is taken from the capture's call record, so callers can still ask about the file
    // after settle, when it has normally been deleted.
    const auto file = capture.calls.back().file;
    settle();
    return file;
  }
};

// One recording at the edge of the gate: its length in seconds, its peak level, and whether the
// engine should be asked to transcribe it.
struct Gate {
  const char* name;
  double seconds;
  float peak;
  bool transcribed;
};

class SpeechGateTest : public TranscriptionTest, public ::testing::WithParamInterface<Gate> {};

// The clipboard starts with "earlier", so any write by a refused recording would show. Both
// results must delete the file and return to idle; the checks after the early return apply only to
// recordings the gate held back.
TEST_P(SpeechGateTest, DecidesWhetherTheEngineIsAsked) {
  const Gate& gate = GetParam();
  pasteboard->written = {"earlier"};
  const auto file = dictate(gate.seconds, {-30, gate.peak});
  EXPECT_EQ(engine->files.size(), gate.transcribed ? 1u : 0u);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(phase(), Phase::idle);
  if (gate.transcribed) return;
  EXPECT_EQ(controller->status(), "No speech detected");
  EXPECT_TRUE(controller->history().entries().empty());
  EXPECT_TRUE(controller->stats().days().empty());
  EXPECT_EQ(pasteboard->written, std::vector<std::string>{"earlier"});
}

// Both limits are tested from either side. A length of 0.3 s is enough and 0.299 s is not; a peak
// of exactly -55 is still silence, while -54.9 passes.
const Gate kGates[] = {
    {"ExactlyTheEngineMinimum", 0.3, -10, true},
    {"OneMillisecondShort", 0.299, -10, false},
    {"NeverLouderThanTheFloor", 2, -55, false},
    {"JustAboveTheFloor", 2, -54.9f, true},
};

INSTANTIATE_TEST_SUITE_P(Table, SpeechGateTest, ::testing::ValuesIn(kGates),
                         [](const auto& info) { return std::string(info.param.name); });

// The text after normalization is what gets pasted, stored and counted: the engine's three words
// become "25 apples", and both the history and the day's stats show 2 words.
TEST_F(TranscriptionTest, ADeliveredDictationIsPastedRecordedAndCounted) {
  engine->text = "twenty five apples";
  normalizer->apply = [](const std::string&) { return "25 apples"; };
  const auto file = dictate(2);
  EXPECT_EQ(engine->files, std::vector<std::filesystem::path>{file});
  EXPECT_EQ(engine->languages, std::vector<std::string>{"en"});
  EXPECT_EQ(pasteboard->written, std::vector<std::string>{"25 apples"});
  ASSERT_EQ(postedEvents.size(), 2u);
  EXPECT_EQ(postedEvents[0], std::make_pair(KeyboardEvent{9, true, 0x100000}, 4242));
  EXPECT_EQ(postedEvents[1], std::make_pair(KeyboardEvent{9, false, 0x100000}, 4242));
  // The time in the status is not the length of the recording, which was 2 s. No loop time passes
  // between the stop and the paste, hence 0.0s.
  EXPECT_EQ(controller->status(), "Paste sent to Editor \u00B7 Ctrl+V \u00B7 0.0s");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(phase(), Phase::idle);

  ASSERT_EQ(controller->history().entries().size(), 1u);
  const HistoryEntry& entry = controller->history().entries().front();
  EXPECT_EQ(entry.text, "25 apples");
  EXPECT_EQ(entry.wordCount, 2);
  EXPECT_DOUBLE_EQ(entry.recordingDuration, 2);
  EXPECT_EQ(entry.model, "parakeet-tdt-0.6b-v3");
  EXPECT_EQ(entry.app, frontmost);
  ASSERT_EQ(controller->stats().days().size(), 1u);
  const StatsDay& day = controller->stats().days().front();
  EXPECT_EQ(day.words, 2);
  EXPECT_EQ(day.dictations, 1);
  EXPECT_DOUBLE_EQ(day.recordingSeconds, 2);
  EXPECT_EQ(day.appBundleIdentifiers, std::vector<std::string>{"org.example.editor"});
  EXPECT_TRUE(diagnostics.empty());
  // The overlay outlives the delivery for a while, so the loop has to move on before it is seen to
  // be gone.
  loop->advance(2.5);
  EXPECT_FALSE(ui->overlay->visible);
}

TEST_F(TranscriptionTest, AnEngineFailureIsShownAndNothingIsDeliveredOrRecorded) {
  engine->failure = std::make_exception_ptr(std::runtime_error("The model stopped answering."));
  pasteboard->written = {"earlier"};
  // Only the difference matters, since the window may already have been shown before the failure.
  const int windowsShown = ui->window->makeKeyCount;
  const auto file = dictate(2);
  EXPECT_EQ(controller->status(), "Transcription failed: The model stopped answering.");
  EXPECT_EQ(ui->window->makeKeyCount, windowsShown + 1);
  EXPECT_EQ(pasteboard->written, std::vector<std::string>{"earlier"});
  EXPECT_TRUE(controller->history().entries().empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(phase(), Phase::idle);
}

// An empty answer ends the dictation before the normalizer is reached. The counter proves that,
// since the text alone would look the same either way.
TEST_F(TranscriptionTest, AnEmptyTranscriptIsNoSpeechWithoutNormalizingOrPasting) {
  engine->text = "";
  int normalizations = 0;
  normalizer->apply = [&](const std::string& text) { return ++normalizations, text; };
  dictate(2);
  EXPECT_EQ(controller->status(), "No speech detected");
  EXPECT_EQ(normalizations, 0);
  EXPECT_TRUE(pasteboard->written.empty());
  EXPECT_TRUE(postedEvents.empty());
  EXPECT_TRUE(controller->history().entries().empty());
}

TEST_F(TranscriptionTest, AFailedNormalizationDeliversTheRawTextWithOneDiagnostic) {
  engine->text = "twenty five";
  // The return type has to be spelled out: a lambda that only throws is deduced to return void and
  // would not fit a function that returns a string.
  normalizer->apply = [](const std::string&) -> std::string {
    throw NormalizationFailure::nativeUnavailable();
  };
  dictate(2);
  EXPECT_EQ(pasteboard->written, std::vector<std::string>{"twenty five"});
  EXPECT_EQ(controller->status(),
            "Normalization unavailable \u00B7 Paste sent to Editor \u00B7 Ctrl+V \u00B7 0.0s");
  // The diagnostic carries the name of the failure, the stage and the engine model. None of its
  // checked fields holds the dictated text.
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].failure, "nativeUnavailable");
  EXPECT_EQ(diagnostics[0].stage, "normalization");
  EXPECT_EQ(diagnostics[0].engineModel, "parakeet-tdt-0.6b-v3");
  ASSERT_EQ(controller->history().entries().size(), 1u);
  EXPECT_EQ(controller->history().entries().front().text, "twenty five");

  // An exception of any unrelated type still falls back to the raw text, but is reported as
  // "unknown". The list keeps the first diagnostic, so this one is at index 1.
  normalizer->apply = [](const std::string&) -> std::string { throw std::runtime_error("odd"); };
  dictate(2);
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[1].failure, "unknown");
}

// Cancellation is the one exception here that does not fall back to the raw text. It ends the
// dictation as a failed transcription, without a paste, a record or a diagnostic.
TEST_F(TranscriptionTest, ANormalizerThatIsCancelledFailsTheTranscription) {
  normalizer->apply = [](const std::string&) -> std::string { throw CancellationError(); };
  dictate(2);
  EXPECT_EQ(controller->status(), "Transcription failed: The operation was cancelled.");
  EXPECT_TRUE(pasteboard->written.empty());
  EXPECT_TRUE(diagnostics.empty());
  EXPECT_TRUE(controller->history().entries().empty());
}

TEST_F(TranscriptionTest, EscapeWhileTheEngineWorksDropsItsAnswerAndDeletesTheFileAfterwards) {
  startRecording();
  loop->advance(2);
  press();
  release();
  const auto file = capture.calls.back().file;
  // The job waits in the queue until settle runs it, which lets the test act while the engine
  // counts as busy.
  ASSERT_EQ(background->jobs.size(), 1u) << "the engine is at work";
  escape();
  EXPECT_EQ(phase(), Phase::idle);
  EXPECT_EQ(controller->status(), "Cancelled");
  EXPECT_TRUE(std::filesystem::exists(file)) << "the engine still reads it";

  // A new dictation starts while the engine still works.
  press();
  EXPECT_EQ(phase(), Phase::requesting);
  // This runs the abandoned engine job as well as the start of the new dictation. The late answer
  // must not touch the new phase or status, and only now, with the engine done, may the old file
  // go.
  settle();
  EXPECT_EQ(phase(), Phase::recording);
  EXPECT_EQ(controller->status(), "Listening");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(pasteboard->written.empty());
  EXPECT_TRUE(controller->history().entries().empty());
}

// Destroying the controller takes the place of quitting. In each of the three states the recording
// is still on disk just before, and the controller's end has to remove it, even when the engine's
// job never ran.
TEST_F(TranscriptionTest, QuittingMidDictationLeavesNoRecordingBehind) {
  struct Case {
    const char* when;
    bool stopped;
    bool escaped;
  };
  const Case cases[] = {
      {"recording", false, false},
      {"while the engine works", true, false},
      {"while a cancelled engine run winds down", true, true},
  };
  for (const Case& c : cases) {
    // The case before destroyed its controller, so each later case starts a new one.
    if (!controller) startController();
    startRecording();
    loop->advance(2);
    const auto file = capture.calls.back().file;
    // The test keeps its own hold on the capture because it reads the stop count after the
    // controller is gone.
    const auto recording = capture.last;
    if (c.stopped) {
      press();
      release();
    }
    if (c.escaped) escape();
    ASSERT_TRUE(std::filesystem::exists(file)) << c.when;
    controller.reset();
    EXPECT_FALSE(std::filesystem::exists(file)) << c.when;
    // Exactly one stop in every case: quitting stops a capture that is still running, but does not
    // stop again one that the press had already ended.
    EXPECT_EQ(recording->stops, 1) << c.when;
    background->jobs.clear();  // the engine's run, had it outlived the application
  }
}

// A refused write does not undo the delivery or the entry in memory; it only adds a note to the
// end of the status. The storages keep refusing once told to, so the second dictation fails in
// both, and the two names are joined in one note.
TEST_F(TranscriptionTest, RefusedRecordsAreNamedAfterTheDeliveryStatus) {
  historyStorage->refuses = true;
  dictate(2);
  EXPECT_EQ(controller->status(),
            "Paste sent to Editor \u00B7 Ctrl+V \u00B7 0.0s \u00B7 Not saved to History");
  EXPECT_EQ(controller->history().entries().size(), 1u) << "kept in memory";
  EXPECT_EQ(controller->stats().days().size(), 1u);

  statsStorage->refuses = true;
  dictate(2);
  EXPECT_EQ(controller->status(),
            "Paste sent to Editor \u00B7 Ctrl+V \u00B7 0.0s \u00B7 Not saved to History or Stats");
}

// The failure appears when the recording is stopped, so it is reported as a failed recording and
// not a failed transcription. The engine is never asked, and the file is deleted all the same.
TEST_F(TranscriptionTest, ACaptureThatFailsToStopIsARecordingFailure) {
  startRecording();
  capture.last->stopFailure = std::make_exception_ptr(std::runtime_error("The file could not be written."));
  const auto file = capture.calls.back().file;
  loop->advance(2);
  press();
  settle();
  EXPECT_EQ(controller->status(), "Recording failed: The file could not be written.");
  EXPECT_TRUE(engine->files.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(phase(), Phase::idle);
}

}  // namespace
}  // namespace quedra
