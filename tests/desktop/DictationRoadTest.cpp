// One dictation from end to end in a desktop session of its own: the shortcut pressed
// with XTest and taken by the X grab, a real microphone recording from a private sound
// server, the Parakeet recognizer loaded through the application's loader from a tiny
// model set in the models folder (its "speech" is coded audio), delivery through the real
// clipboard, the accessibility bus and XTest into another application's text field, and
// the records afterwards.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/desktop/DesktopSession.hpp"
#include "tests/desktop/DictatingTest.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace quedra {
namespace {

using desktop_testing::pressKey;
using desktop_testing::releaseKey;
using desktop_testing::spinUntil;
using desktop_testing::TestWindow;

constexpr const char* kTranscript = "hello world";

class DictationRoadTest : public desktop_testing::DictatingTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DictatingTest::SetUp());
    ASSERT_FALSE(controller->shortcutProblem()) << controller->status();
    EXPECT_EQ(controller->status(), "Ready \u00B7 Ctrl+Alt+Space to dictate");
  }

  // Holds Ctrl+Alt+Space (the shortcut out of the box), speaks for a while, and lets go of
  // Space; Ctrl and Alt are released too unless `keepAltDown`.
  void holdAndSpeak(bool keepAltDown = false) {
    desktop_testing::pressShortcut();
    ASSERT_TRUE(spinUntil([&] { return controller->phase() == Phase::recording; })) << controller->status();
    desktop_testing::sayHelloWorld(microphone, *controller);
    releaseKey(XK_space);
    if (!keepAltDown) {
      releaseKey(XK_Alt_L);
      releaseKey(XK_Control_L);
    }
    ASSERT_TRUE(spinUntil([&] { return controller->phase() != Phase::recording; }));
  }
};

TEST_F(DictationRoadTest, TheTranscriptLandsInTheFocusedFieldAndIsRecorded) {
  TestWindow window(TestWindow::Focus::field);
  holdAndSpeak();
  ASSERT_TRUE(spinUntil([&] { return window.fieldText() == kTranscript; }))
      << "status: " << controller->status() << ", field: " << window.fieldText();
  ASSERT_TRUE(spinUntil([&] { return finished(); }));
  EXPECT_TRUE(std::regex_match(controller->status(),
                               std::regex("Paste sent to .+ \u00B7 Ctrl\\+V \u00B7 [0-9]+\\.[0-9]s")))
      << controller->status();
  for (const auto& file : std::filesystem::directory_iterator(std::getenv("TMPDIR")))
    EXPECT_NE(file.path().extension(), ".wav") << "the recording is removed: " << file.path();

  ASSERT_EQ(controller->history().entries().size(), 1u);
  const HistoryEntry& entry = controller->history().entries().front();
  EXPECT_EQ(entry.text, kTranscript);
  EXPECT_EQ(entry.wordCount, 2);
  EXPECT_GT(entry.recordingDuration, 0.4);
  ASSERT_TRUE(entry.app);
  EXPECT_FALSE(entry.app->bundleIdentifier.empty());
  ASSERT_EQ(controller->stats().days().size(), 1u);
  EXPECT_EQ(controller->stats().days().front().words, 2);
  EXPECT_EQ(controller->stats().days().front().dictations, 1);
  EXPECT_EQ(controller->stats().days().front().appBundleIdentifiers,
            std::vector<std::string>{entry.app->bundleIdentifier});
}

TEST_F(DictationRoadTest, AFocusedElementThatTakesNoTextLeavesTheTranscriptOnTheClipboard) {
  TestWindow window(TestWindow::Focus::button);
  holdAndSpeak();
  ASSERT_TRUE(spinUntil([&] { return finished(); })) << controller->status();
  EXPECT_TRUE(
      std::regex_match(controller->status(), std::regex("Copied \u00B7 Ctrl\\+V to paste \u00B7 [0-9.]+s")))
      << controller->status();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), kTranscript);
  EXPECT_EQ(window.fieldText(), "");
  EXPECT_EQ(controller->history().entries().size(), 1u);
}

TEST_F(DictationRoadTest, ModifiersHeldPastTheWaitLeaveTheTranscriptOnTheClipboard) {
  TestWindow window(TestWindow::Focus::field);
  holdAndSpeak(/*keepAltDown=*/true);
  ASSERT_TRUE(spinUntil([&] { return finished(); })) << controller->status();
  releaseKey(XK_Alt_L);
  EXPECT_TRUE(
      std::regex_match(controller->status(),
                       std::regex("Copied \u00B7 release shortcut keys and use Ctrl\\+V \u00B7 [0-9.]+s")))
      << controller->status();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), kTranscript);
  EXPECT_EQ(window.fieldText(), "") << "nothing was pasted";
}

TEST_F(DictationRoadTest, EscapeCancelsWhileTheShortcutIsStillHeld) {
  TestWindow window(TestWindow::Focus::field);
  for (const bool numLock : {false, true}) {
    if (numLock) desktop_testing::tapKey(XK_Num_Lock);
    desktop_testing::pressShortcut();
    ASSERT_TRUE(spinUntil([&] { return controller->phase() == Phase::recording; })) << controller->status();
    desktop_testing::sayHelloWorld(microphone, *controller);
    desktop_testing::tapKey(XK_Escape);  // Ctrl, Alt and Space still down
    ASSERT_TRUE(spinUntil([&] { return controller->phase() == Phase::idle; })) << controller->status();
    EXPECT_EQ(controller->status(), "Cancelled") << "Num Lock " << numLock;
    desktop_testing::releaseShortcut();
    if (numLock) desktop_testing::tapKey(XK_Num_Lock);
  }
  // The dictation after them is the only one pasted and recorded.
  holdAndSpeak();
  ASSERT_TRUE(spinUntil([&] { return window.fieldText() == kTranscript && finished(); }))
      << "status: " << controller->status() << ", field: " << window.fieldText();
  EXPECT_EQ(controller->history().entries().size(), 1u);
}

TEST_F(DictationRoadTest, AHeldShortcutRepeatsIntoNoOtherWindow) {
  // An xterm of its kind: a leaked Space with Ctrl would type a NUL into it.
  desktop_testing::PlainTextWindow window("xterm", "XTerm");
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled with Escape" : "released");
    desktop_testing::pressShortcut();
    // A release that went to the window instead leaves the shortcut down for Quedra.
    ASSERT_TRUE(spinUntil([&] { return controller->phase() == Phase::recording; }))
        << controller->status() << ", the window saw " << ::testing::PrintToString(window.keys());
    desktop_testing::sayHelloWorld(microphone, *controller);
    // Held well past the keyboard's repeat delay, so Space repeats many times.
    ASSERT_TRUE(spinUntil([&] { return controller->seconds() >= 3; })) << controller->status();
    if (cancel) {
      desktop_testing::tapKey(XK_Escape);
      ASSERT_TRUE(spinUntil([&] { return controller->phase() == Phase::idle; })) << controller->status();
      EXPECT_EQ(controller->status(), "Cancelled");
      desktop_testing::releaseShortcut();
    } else {
      desktop_testing::releaseShortcut();
      ASSERT_TRUE(spinUntil([&] { return window.text() == kTranscript && finished(); }))
          << "status: " << controller->status() << ", pasted: " << window.text();
    }
  }
  // Nothing of either hold, only the paste keys of the dictation that was not cancelled.
  EXPECT_EQ(window.keys(), std::vector<std::string>{"Shift+Insert"});
}

TEST_F(DictationRoadTest, EscapeReachesOtherApplicationsOutsideADictation) {
  desktop_testing::PlainTextWindow window("plain", "Plain");
  // Taken during a dictation, and given back when it ends.
  desktop_testing::pressShortcut();
  ASSERT_TRUE(spinUntil([&] { return controller->phase() == Phase::recording; })) << controller->status();
  desktop_testing::tapKey(XK_Escape);
  ASSERT_TRUE(spinUntil([&] { return controller->phase() == Phase::idle; })) << controller->status();
  desktop_testing::releaseShortcut();
  pressKey(XK_Control_L);
  pressKey(XK_Alt_L);
  desktop_testing::tapKey(XK_Escape);
  releaseKey(XK_Alt_L);
  releaseKey(XK_Control_L);
  desktop_testing::tapKey(XK_Escape);
  const std::vector<std::string> expected{"Ctrl+Alt+Escape", "Escape"};
  EXPECT_TRUE(spinUntil([&] { return window.keys() == expected; }))
      << "the window saw " << ::testing::PrintToString(window.keys());
}

// With the live preview on, the words show in the overlay while the shortcut is held.
class LivePreviewRoadTest : public DictationRoadTest {
 protected:
  void SetUp() override {
    platform::UserDefaults::standard().set("livePreviewSpike", true);
    DictationRoadTest::SetUp();
  }
  void TearDown() override {
    DictationRoadTest::TearDown();
    platform::UserDefaults::standard().set("livePreviewSpike", false);
  }
  // Whether a visible label of the overlay shows `text`.
  static bool overlayShows(const QString& text) {
    for (QWidget* widget : QApplication::allWidgets()) {
      const auto* label = qobject_cast<QLabel*>(widget);
      if (label && label->isVisible() && label->text() == text) return true;
    }
    return false;
  }
};

TEST_F(LivePreviewRoadTest, PreviewWordsShowBeforeReleaseAndTheTranscriptIsPastedAfter) {
  TestWindow window(TestWindow::Focus::field);
  desktop_testing::pressShortcut();
  ASSERT_TRUE(spinUntil([&] { return controller->phase() == Phase::recording; })) << controller->status();
  // The first window is decoded once 2.5 s of audio are in.
  testing_support::parakeet::CodedAudio speech(desktop_testing::helloWorldModelSet());
  speech.silence(3).say({101, 102}).silence(40);
  const auto samples = speech.samples();
  std::string bytes(samples.size() * sizeof(float), '\0');
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  microphone.feed(std::move(bytes));
  EXPECT_TRUE(spinUntil([&] { return overlayShows(kTranscript); }))
      << "preview: '" << controller->previewText() << "'";
  EXPECT_EQ(controller->phase(), Phase::recording) << "the preview shows while the shortcut is held";
  // The pipe delivers faster than real time: hold on past the tap threshold, and let the
  // level meter read the speech.
  ASSERT_TRUE(spinUntil([&] {
    return controller->seconds() >= 1 && controller->dictation().peak() > desktop_testing::kSpeechPeak;
  })) << controller->status();
  desktop_testing::releaseShortcut();
  ASSERT_TRUE(spinUntil([&] { return window.fieldText() == kTranscript; }))
      << "status: " << controller->status() << ", field: " << window.fieldText();
  EXPECT_EQ(controller->previewText(), "");
}

}  // namespace
}  // namespace quedra
