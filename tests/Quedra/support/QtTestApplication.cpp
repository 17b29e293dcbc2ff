#include "tests/Quedra/support/QtTestApplication.hpp"

#include <QApplication>
#include <cstdlib>

#include "Quedra/selftest/harness/LayoutSettling.hpp"

namespace quedra::testing {

void ensureQtApplication() {
  if (QApplication::instance()) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "quedra_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down during static destruction crashes in Qt's own statics.
  new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
}

void processQtEvents() {
  // No time limit: on a busy machine a limit left layout requests and queued shows of
  // new pages undelivered, and a page was drawn half laid out. Posted events first, then
  // what the window system has, then whatever that posted.
  selftest::untilLayoutSettles([] {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
  });
}

}  // namespace quedra::testing
