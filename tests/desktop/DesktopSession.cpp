#include "tests/desktop/DesktopSession.hpp"

#include <QApplication>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/desktop/FocusedElement.hpp"
#include "platform/desktop/FrontmostWindow.hpp"
#include "platform/desktop/Keyboard.hpp"

namespace quedra::desktop_testing {

void ensureApplication() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "desktop_session_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down during static destruction crashes in Qt's own statics.
  new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
}

bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void pressKey(unsigned keysym) {
  if (!platform::desktop::sendKey(keysym, true)) throw std::runtime_error("XTest could not press a key");
}

void releaseKey(unsigned keysym) {
  if (!platform::desktop::sendKey(keysym, false)) throw std::runtime_error("XTest could not release a key");
}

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
  const bool ready = spinUntil(
      [&] {
        const auto front = platform::desktop::frontmostWindow();
        return front && front->pid == pid_ &&
               platform::desktop::focusedElementOfProcess(pid_, 0.5).lookup ==
                   platform::desktop::FocusedElement::Lookup::found;
      },
      std::chrono::seconds(20));
  if (!ready) {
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

std::string TestWindow::fieldText() const {
  const std::string output = process_->standardOutput();
  const auto line = output.rfind("text:");
  if (line == std::string::npos) return {};
  const auto end = output.find('\n', line);
  return output.substr(line + 5, end == std::string::npos ? std::string::npos : end - line - 5);
}

}  // namespace quedra::desktop_testing
