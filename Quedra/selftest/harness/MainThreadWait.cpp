#include "Quedra/selftest/harness/MainThreadWait.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>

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

}  // namespace

void waitFor(const std::function<bool()>& condition, const std::string& message, double timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) throw SelfTestFailure(message);
    turnEventLoop(10);
  }
}

void pump() {
  for (int turn = 0; turn < 30; ++turn) turnEventLoop(20);
}

}  // namespace quedra::selftest
