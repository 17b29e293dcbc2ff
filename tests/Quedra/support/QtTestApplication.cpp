#include "tests/Quedra/support/QtTestApplication.hpp"

#include <QApplication>
#include <QEvent>
#include <cstdlib>

namespace quedra::testing {
namespace {

// Counts the layout requests the application delivers while it is installed.
class LayoutRequests : public QObject {
 public:
  int delivered = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) ++delivered;
    return false;
  }
};

}  // namespace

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
  // A layout request can post the next one (a page that rearranges itself when resized
  // changes its minimum, and the scroll view around it resizes it again), so the rounds go
  // on until one delivers no layout request: the layout has then settled.
  LayoutRequests requests;
  QCoreApplication::instance()->installEventFilter(&requests);
  do {
    requests.delivered = 0;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
  } while (requests.delivered > 0);
  QCoreApplication::instance()->removeEventFilter(&requests);
}

}  // namespace quedra::testing
