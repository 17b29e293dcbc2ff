// What the desktop-session tests share: the test process's Qt application on the
// session's X server, waiting while Qt events run, and the test window of another
// application.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/Quedra/support/ChildProcess.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"
#include "tests/support/pulse/PipeSource.hpp"

namespace quedra {
class Controller;
}

namespace quedra::desktop_testing {

// How long a wait for a state may last before the test fails. A passing test never
// reaches it; it is generous because a loaded machine may be slow at every step.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::minutes(2);

// Creates the QApplication on first use (the platform comes from QT_QPA_PLATFORM).
void ensureApplication();

// The tiny model set the dictation tests load: the coded audio of ids 101 and 102 says
// "hello world".
const testing_support::parakeet::AudioCodedModelSet& helloWorldModelSet();

// The peak level (dB) above which a recording counts as speech.
inline constexpr float kSpeechPeak = -55;

// Feeds `samples` (16 kHz mono) to `microphone` and runs Qt events until `controller`'s
// recording has heard their last sound, its level meter has read speech, and it has
// lasted a whole second (past the tap threshold). The controller must be recording.
void say(testing_support::PipeSource& microphone, Controller& controller, const std::vector<float>& samples);
// Says the coded "hello world".
void sayHelloWorld(testing_support::PipeSource& microphone, Controller& controller);

// Settings and stores in a user folder of the tests' own, Parakeet v3 chosen and written to
// the models folder, and the QApplication; for a suite's set-up.
void prepareDictatingUser();

// Runs Qt events until `condition` holds; false when `timeout` passed first.
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kPatience);

// Asks the server itself, on the test's own connection, whether it offers XTest.
bool serverOffersXTest();
// Presses and releases keys through XTest, as a person at the keyboard would.
void pressKey(unsigned keysym);
void releaseKey(unsigned keysym);
// Presses and releases one key.
void tapKey(unsigned keysym);
// Holds down the shortcut out of the box, Ctrl+Alt+Space, and lets go of it (Space first).
void pressShortcut();
void releaseShortcut();
// Whether the session's keymap has a key that types `keysym`.
bool hasKey(unsigned keysym);
// Moves the pointer to a point of the screen and clicks the first button, through XTest.
void clickAt(int x, int y);
// Gives `window` the keyboard focus, as a window manager would on a click (the session
// runs none).
void focusWindow(std::uint32_t window);

// The test window (tests/desktop/helper) as another application: started with its text
// field or its button focused, and ready once it is the frontmost window and the
// accessibility bus reports its focused element.
class TestWindow {
 public:
  enum class Focus { field, button };
  explicit TestWindow(Focus focus);

  pid_t pid() const { return pid_; }
  // Its top-level X window.
  std::uint32_t window() const { return window_; }
  // Sends the window's process `number` (SIGSTOP makes it stop answering).
  void signal(int number) { process_->signal(number); }
  // The field's text as the window last reported it.
  std::string fieldText() const;

 private:
  testing_support::TemporaryDirectory folder_;
  std::unique_ptr<quedra::testing::ChildProcess> process_;
  pid_t pid_ = -1;
  std::uint32_t window_ = 0;
};

// A bare X11 window of another application that is not on the accessibility bus
// (tests/desktop/helper), with the window class given; ready once it is the frontmost
// window and holds the keyboard focus.
class PlainTextWindow {
 public:
  PlainTextWindow(const std::string& instanceName, const std::string& className);

  pid_t pid() const { return pid_; }
  // The keys it received, as "Ctrl+Shift+v", in order.
  std::vector<std::string> keys() const;
  // What it pasted so far.
  std::string text() const;

 private:
  std::vector<std::string> lines(const std::string& prefix) const;

  testing_support::TemporaryDirectory folder_;
  std::unique_ptr<quedra::testing::ChildProcess> process_;
  pid_t pid_ = -1;
};

}  // namespace quedra::desktop_testing
