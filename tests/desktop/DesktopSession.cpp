/*
 * Drives a real desktop session for the tests: it sends keys, clicks and focus changes to the X
 * server, runs helper windows as child processes, and feeds synthetic speech to a recording.
 * Nearly everything that has to wait goes through one polling loop, which keeps Qt's events
 * running on the calling thread until a condition holds or time runs out. The helper windows
 * report what they received on their standard output, which is parsed here. One coded model set is
 * shared by the code that installs it for the user and the code that speaks its words, so the two
 * agree.
 */
#include "tests/desktop/DesktopSession.hpp"

#include <X11/keysym.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>

#include "Quedra/capture/AudioRecording.hpp"
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/DictationCycle.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/desktop/FocusedElement.hpp"
#include "platform/desktop/FrontmostWindow.hpp"
#include "platform/desktop/Keyboard.hpp"

// Xlib after Qt, whose names its macros clash with.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace quedra::desktop_testing {

void ensureApplication() {
  if (QApplication::instance()) return;
  // QApplication keeps referring to the count and the array it is given, so both must live as long
  // as it does.
  static int argc = 1;
  static char name[] = "desktop_session_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down during static destruction crashes in Qt's own statics.
  new QApplication(argc, argv);
  // Otherwise closing the last window a test opened would ask the application to quit.
  QApplication::setQuitOnLastWindowClosed(false);
}

// The condition is tried before the clock is read, so one that already holds succeeds whatever the
// timeout. It runs on the calling thread, and a slow condition can overrun the timeout.
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The key stays down for the whole session until it is released, so each press needs its release.
void pressKey(unsigned keysym) {
  if (!platform::desktop::sendKey(keysym, true)) throw std::runtime_error("XTest could not press a key");
}

void releaseKey(unsigned keysym) {
  if (!platform::desktop::sendKey(keysym, false)) throw std::runtime_error("XTest could not release a key");
}

void tapKey(unsigned keysym) {
  pressKey(keysym);
  releaseKey(keysym);
}

namespace {

// The test's own connection for pointer and focus requests; never closed.
Display* display() {
  // Opened on first use. A failed opening is remembered too: later calls throw again without
  // another try.
  static Display* connection = XOpenDisplay(nullptr);
  if (!connection) throw std::runtime_error("no X display");
  return connection;
}

}  // namespace

bool serverOffersXTest() {
  int event = 0, error = 0, major = 0, minor = 0;
  return XTestQueryExtension(display(), &event, &error, &major, &minor);
}

// The modifiers go down first, so that the space key arrives with Ctrl and Alt already held.
void pressShortcut() {
  pressKey(XK_Control_L);
  pressKey(XK_Alt_L);
  pressKey(XK_space);
}

// Reverse order: the space key comes up while both modifiers are still held.
void releaseShortcut() {
  releaseKey(XK_space);
  releaseKey(XK_Alt_L);
  releaseKey(XK_Control_L);
}

// Xlib answers 0 for a keysym that no key of the current mapping produces.
bool hasKey(unsigned keysym) { return XKeysymToKeycode(display(), keysym) != 0; }

void clickAt(int x, int y) {
  Display* connection = display();
  // Screen -1 means the screen the pointer is already on.
  XTestFakeMotionEvent(connection, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(connection, 1, True, CurrentTime);
  XTestFakeButtonEvent(connection, 1, False, CurrentTime);
  // Waits until the server has processed the requests; they could otherwise sit in Xlib's buffer
  // after the return.
  XSync(connection, False);
}

void focusWindow(std::uint32_t window) {
  // The window must be viewable by now: the server refuses the focus to one that is not, and
  // Xlib's default error handler then ends the process.
  XSetInputFocus(display(), window, RevertToParent, CurrentTime);
  XSync(display(), False);
}

// Returns only once the child's window is frontmost and its focused element can be read over the
// accessibility bus, so a test can use both at once.
TestWindow::TestWindow(Focus focus) {
  const char* program = std::getenv("QUEDRA_TEST_WINDOW");
  if (!program) throw std::runtime_error("QUEDRA_TEST_WINDOW names no test window");
  // Qt puts its widgets on the accessibility bus only when asked to.
  process_ = std::make_unique<quedra::testing::ChildProcess>(
      program, std::vector<std::string>{focus == Focus::field ? "field" : "button"},
      std::map<std::string, std::string>{{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                                         {"QT_ACCESSIBILITY", "1"}},
      folder_.path());
  pid_ = process_->pid();
  const bool ready = spinUntil([&] {
    const auto front = platform::desktop::frontmostWindow();
    if (!front || front->pid != pid_) return false;
    // Recorded only after the process matched, so it cannot be the window of another application
    // that was in front earlier.
    window_ = front->window;
    return platform::desktop::focusedElementOfProcess(pid_, 0.5).lookup ==
           platform::desktop::FocusedElement::Lookup::found;
  });
  if (!ready) {
    // Read afresh for the message, so it may already differ from what the last poll saw.
    const auto front = platform::desktop::frontmostWindow();
    const auto focus = platform::desktop::focusedElementOfProcess(pid_, 0.5);
    throw std::runtime_error(
        "the test window did not come up (frontmost process " +
        (front && front->pid ? std::to_string(*front->pid) : std::string("none")) + " window " +
        (front ? std::to_string(front->window) + " " + front->className : std::string("none")) +
        ", its focus lookup " + std::to_string(static_cast<int>(focus.lookup)) +
        "): " + process_->standardError());
  }
}

// The last report wins, and it counts even before its newline has arrived.
std::string TestWindow::fieldText() const {
  const std::string output = process_->standardOutput();
  const auto line = output.rfind("text:");
  if (line == std::string::npos) return {};
  const auto end = output.find('\n', line);
  // The 5 is the length of "text:". For "text:hi" and a newline, the line starts at 0 and ends at
  // 7, which leaves 7 - 0 - 5 = 2 characters.
  return output.substr(line + 5, end == std::string::npos ? std::string::npos : end - line - 5);
}

PlainTextWindow::PlainTextWindow(const std::string& instanceName, const std::string& className) {
  const char* program = std::getenv("QUEDRA_PLAIN_TEXT_WINDOW");
  if (!program) throw std::runtime_error("QUEDRA_PLAIN_TEXT_WINDOW names no test window");
  process_ = std::make_unique<quedra::testing::ChildProcess>(
      program, std::vector<std::string>{instanceName, className}, std::map<std::string, std::string>{},
      folder_.path());
  pid_ = process_->pid();
  // Both signs are needed: the program's own "ready" line and the X server's word that its window
  // is in front with the input focus.
  const bool ready = spinUntil([&] {
    const auto front = platform::desktop::frontmostWindow();
    return !lines("ready").empty() && front && front->pid == pid_ && front->hasInputFocus;
  });
  if (!ready) throw std::runtime_error("the plain text window did not come up: " + process_->standardError());
}

// Returns what follows the prefix in each finished line, in order. With "key:a", "key:b" and an
// unfinished "key:c", the prefix "key:" gives "a" and "b".
std::vector<std::string> PlainTextWindow::lines(const std::string& prefix) const {
  std::vector<std::string> found;
  const std::string output = process_->standardOutput();
  for (std::size_t start = 0; start < output.size();) {
    const auto end = output.find('\n', start);
    if (end == std::string::npos) break;  // a line still being written
    const std::string line = output.substr(start, end - start);
    if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
    start = end + 1;
  }
  return found;
}

std::vector<std::string> PlainTextWindow::keys() const { return lines("key:"); }

std::string PlainTextWindow::text() const {
  const auto texts = lines("text:");
  return texts.empty() ? std::string() : texts.back();
}

const testing_support::parakeet::AudioCodedModelSet& helloWorldModelSet() {
  static const testing_support::parakeet::AudioCodedModelSet set(
      {{101, "\u2581hello", 2, 0.9f}, {102, "\u2581world", 1, 0.8f}});
  return set;
}

namespace {

// What a recording received, from the capture thread.
struct Heard {
  // Guards the samples, which the capture thread appends to while the waiting test searches them.
  std::mutex lock;
  std::vector<float> samples;
};

// Whether `heard` holds the run of `wanted` within a sample format's rounding.
bool containsRun(const std::vector<float>& heard, std::span<const float> wanted) {
  if (wanted.empty()) return true;
  // Adding on the left avoids an unsigned difference that would wrap: with 10 samples heard and 64
  // wanted, 64 <= 10 fails and the search ends at once.
  for (std::size_t start = 0; start + wanted.size() <= heard.size(); ++start) {
    std::size_t i = 0;
    while (i < wanted.size() && std::fabs(heard[start + i] - wanted[i]) < 0.01f) ++i;
    if (i == wanted.size()) return true;
  }
  return false;
}

}  // namespace

// Feeds the samples to the microphone and returns once the recording has them. The controller must
// already be recording.
void say(testing_support::PipeSource& microphone, Controller& controller, const std::vector<float>& samples) {
  const auto recording = controller.dictation().recording();
  if (!recording) throw std::runtime_error("say: the controller is not recording");
  // The end of the sound with the silence after it: once the recording holds that run, it
  // heard it all.
  std::size_t end = samples.size();
  while (end > 0 && samples[end - 1] == 0.0f) --end;
  // Up to 32 samples on either side of the end of the sound. With 1000 samples of which the last
  // non-zero one is at 899, end is 900 and the run covers 868 to 931.
  const std::span<const float> tail(samples.data() + (end > 32 ? end - 32 : 0),
                                    samples.data() + std::min(samples.size(), end + 32));
  // Shared with the consumer, so the buffer lives as long as the callback that writes to it.
  auto heard = std::make_shared<Heard>();
  // Attached before the microphone is fed, or the beginning of the speech could be missed.
  const auto consumer = recording->addConsumer([heard](std::span<const float> buffer) {
    std::lock_guard guard(heard->lock);
    heard->samples.insert(heard->samples.end(), buffer.begin(), buffer.end());
  });
  std::string bytes(samples.size() * sizeof(float), '\0');
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  microphone.feed(std::move(bytes));
  const bool done = spinUntil([&] {
    std::lock_guard guard(heard->lock);
    return controller.seconds() >= 1 && controller.dictation().peak() > kSpeechPeak &&
           containsRun(heard->samples, tail);
  });
  // Removed before the outcome is looked at, so a timeout leaves no consumer behind either.
  recording->removeConsumer(consumer);
  if (!done)
    throw std::runtime_error("say: the recording never heard the speech (" + controller.status() + ")");
}

void sayHelloWorld(testing_support::PipeSource& microphone, Controller& controller) {
  testing_support::parakeet::CodedAudio speech(helloWorldModelSet());
  speech.silence(3).say({101, 102});
  say(microphone, controller, speech.samples());
}

void prepareDictatingUser() {
  // Every suite calls this, since a suite in between may point the folders elsewhere.
  static testing_support::TemporaryDirectory home;
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("TMPDIR", home.path().c_str(), 1);
  // The chosen model and the set written next are the same version, so the application finds its
  // model on disk.
  platform::UserDefaults::standard().set("model", "parakeet-tdt-0.6b-v3");
  helloWorldModelSet().write(rivulet::AsrModels::defaultCacheDirectory(rivulet::AsrModelVersion::v3),
                             testing_support::parakeet::Precision::int8);
  // Comes last, so that an application first created here starts with the folders above already in
  // its environment.
  ensureApplication();
}

}  // namespace quedra::desktop_testing
