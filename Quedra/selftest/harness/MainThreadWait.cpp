#include "Quedra/selftest/harness/MainThreadWait.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <chrono>

#include "Quedra/selftest/harness/LayoutSettling.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"

namespace quedra::selftest {
namespace {

// Handles events until one arrives or `milliseconds` pass.
void turnEventLoop(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
  QCoreApplication::sendPostedEvents();
}

bool aButtonIsDown() {
  for (QWidget* widget : QApplication::allWidgets())
    if (const auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isDown()) return true;
  return false;
}

}  // namespace

void waitFor(const std::function<bool()>& condition, const std::string& message, double timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) throw SelfTestFailure(message);
    turnEventLoop(10);
  }
}

void pump() {
  // An accessible press animates the click: the button stays down until its timer fires
  // and clicks it. The window system answers a move, resize or show asynchronously: each
  // round syncs with it, so its answers are handled too, with the posted work they lead to.
  untilLayoutSettles([] {
    waitFor([] { return !aButtonIsDown(); }, "A pressed button must come up and click");
    QGuiApplication::sync();
    QCoreApplication::sendPostedEvents();
  });
}

}  // namespace quedra::selftest
