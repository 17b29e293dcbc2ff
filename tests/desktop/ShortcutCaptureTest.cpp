// Changing the shortcut from the Settings page in a desktop session of its own: the
// shortcut button clicked and the new combination pressed with XTest while the main window
// has the focus, the new combination grabbed in place of the old one, and a dictation with
// it into another application's field.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <cstring>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/shortcuts/ShortcutKeys.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/ui/SettingsCardsView.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/desktop/FrontmostWindow.hpp"
#include "tests/desktop/DesktopSession.hpp"
#include "tests/desktop/DictatingTest.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace quedra {
namespace {

using desktop_testing::pressKey;
using desktop_testing::releaseKey;
using desktop_testing::spinUntil;
using desktop_testing::TestWindow;

std::optional<Shortcut> storedShortcut() {
  const auto stored = platform::UserDefaults::standard().data("shortcut");
  return stored ? Shortcut::fromJSON(*stored) : std::nullopt;
}

class ShortcutCaptureTest : public desktop_testing::DictatingTest {
 protected:
  void SetUp() override {
    // The settings are the process's own: every test starts from the shortcut out of the box.
    platform::UserDefaults::standard().remove("shortcut");
    ASSERT_NO_FATAL_FAILURE(DictatingTest::SetUp());
    ASSERT_FALSE(controller->shortcutProblem()) << controller->status();
  }

  void TearDown() override {
    for (unsigned key : {XK_space, XK_d, XK_less, XK_Escape, XK_Alt_L, XK_Control_L})
      if (desktop_testing::hasKey(key)) releaseKey(key);
    spinUntil([&] { return finished(); });
    controller.reset();
    platform::UserDefaults::standard().remove("shortcut");
  }

  // Shows the Settings page in the main window, waits until that window has the keyboard
  // focus, and returns its shortcut button.
  QPushButton* openSettings() {
    controller->windows().showSettingsPage();
    QWidget* window = nullptr;
    const bool shown = spinUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->findChild<SettingsCardsView*>()) window = top;
      const auto front = platform::desktop::frontmostWindow();
      return window && window->isActiveWindow() && front && front->pid == ::getpid() && front->hasInputFocus;
    });
    if (!shown) return nullptr;
    for (auto* button : window->findChildren<QPushButton*>())
      if (button->text() == QString::fromStdString(controller->shortcut().displayLabel())) return button;
    return nullptr;
  }

  // Clicks the shortcut button with the pointer and waits for capture to begin.
  void startCapture(QPushButton* button) {
    const QPoint centre = button->mapToGlobal(button->rect().center());
    desktop_testing::clickAt(centre.x(), centre.y());
    ASSERT_TRUE(spinUntil([&] { return controller->capturingShortcut(); }));
    EXPECT_EQ(button->text(), QString::fromUtf8("Press shortcut\u2026"));
  }

  // Presses `key` with Ctrl and Alt held, and lets go of all three.
  static void pressWithCtrlAlt(unsigned key) {
    pressKey(XK_Control_L);
    pressKey(XK_Alt_L);
    pressKey(key);
    releaseKey(key);
    releaseKey(XK_Alt_L);
    releaseKey(XK_Control_L);
  }

  // Counts the recordings that start from now on.
  void countRecordings() {
    recordingsStarted = 0;
    lastPhase = controller->phase();
    controller->changed.connect([this] {
      if (controller->phase() == Phase::recording && lastPhase != Phase::recording) ++recordingsStarted;
      lastPhase = controller->phase();
    });
  }

  // Speaks the coded words into the pipe microphone for a while.
  void speak() { desktop_testing::sayHelloWorld(microphone, *controller); }

  int recordingsStarted = 0;
  Phase lastPhase = Phase::idle;
};

TEST_F(ShortcutCaptureTest, ACapturedShortcutReplacesTheOldOneAndDictates) {
  TestWindow window(TestWindow::Focus::field);
  QPushButton* button = openSettings();
  ASSERT_NE(button, nullptr) << "the Settings page with the shortcut button did not get the focus";
  startCapture(button);

  pressWithCtrlAlt(XK_d);
  ASSERT_TRUE(spinUntil([&] { return !controller->capturingShortcut(); })) << controller->status();
  EXPECT_EQ(button->text(), QString("Ctrl+Alt+D"));
  EXPECT_EQ(controller->shortcut().displayLabel(), "Ctrl+Alt+D");
  EXPECT_EQ(controller->shortcut().modifiers, Shortcut::kControl | Shortcut::kOption);
  EXPECT_EQ(storedShortcut(), controller->shortcut());
  EXPECT_EQ(controller->status(), "Ready \u00B7 Ctrl+Alt+D to dictate");
  EXPECT_FALSE(controller->shortcutProblem());

  desktop_testing::focusWindow(window.window());
  ASSERT_TRUE(spinUntil([&] {
    const auto front = platform::desktop::frontmostWindow();
    return front && front->pid == window.pid() && front->hasInputFocus;
  }));
  // The old combination is no longer grabbed: it reaches the test window and starts nothing.
  // The X server reports keys in order, so had it started a recording, that recording
  // would be counted before the one the new combination starts.
  countRecordings();
  desktop_testing::pressShortcut();
  desktop_testing::releaseShortcut();

  pressKey(XK_Control_L);
  pressKey(XK_Alt_L);
  pressKey(XK_d);
  ASSERT_TRUE(spinUntil([&] { return controller->phase() == Phase::recording; })) << controller->status();
  EXPECT_EQ(recordingsStarted, 1) << "the old combination started a recording";
  speak();
  releaseKey(XK_d);
  releaseKey(XK_Alt_L);
  releaseKey(XK_Control_L);
  ASSERT_TRUE(spinUntil([&] { return window.fieldText() == "hello world"; }))
      << "status: " << controller->status() << ", field: " << window.fieldText();
  ASSERT_TRUE(spinUntil([&] { return finished(); }));
  EXPECT_EQ(controller->history().entries().size(), 1u);
}

TEST_F(ShortcutCaptureTest, EscapeKeepsTheOldShortcutAndALayoutKeyIsGrabbedAsItself) {
  QPushButton* button = openSettings();
  ASSERT_NE(button, nullptr) << "the Settings page with the shortcut button did not get the focus";
  startCapture(button);
  pressKey(XK_Escape);
  releaseKey(XK_Escape);
  ASSERT_TRUE(spinUntil([&] { return !controller->capturingShortcut(); }));
  EXPECT_EQ(button->text(), QString("Ctrl+Alt+Space"));
  EXPECT_EQ(controller->shortcut(), Shortcut::defaultShortcut());
  EXPECT_EQ(storedShortcut(), std::nullopt);
  // Still grabbed: a tap starts a recording, the next press ends it.
  pressWithCtrlAlt(XK_space);
  ASSERT_TRUE(spinUntil([&] { return controller->phase() == Phase::recording; })) << controller->status();
  pressWithCtrlAlt(XK_space);
  ASSERT_TRUE(spinUntil([&] { return finished(); })) << controller->status();

  if (!desktop_testing::hasKey(XK_less)) {
    GTEST_SKIP() << "the session's keymap has no < key";
  }
  ASSERT_TRUE(spinUntil([&] { return button->isEnabled(); }));
  startCapture(button);
  pressWithCtrlAlt(XK_less);
  ASSERT_TRUE(spinUntil([&] { return !controller->capturingShortcut(); })) << controller->status();
  EXPECT_EQ(button->text(), QString("Ctrl+Alt+<"));
  EXPECT_EQ(controller->shortcut().key, shortcut_keys::kKeysymCode | XK_less);
  EXPECT_EQ(storedShortcut(), controller->shortcut());
  pressWithCtrlAlt(XK_less);
  ASSERT_TRUE(spinUntil([&] { return controller->phase() == Phase::recording; })) << controller->status();
  pressWithCtrlAlt(XK_less);
  ASSERT_TRUE(spinUntil([&] { return finished(); })) << controller->status();
}

}  // namespace
}  // namespace quedra
