#include "tests/Quedra/support/QtTestApplication.hpp"

#include <QApplication>
#include <cstdlib>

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

void processQtEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

}  // namespace quedra::testing
