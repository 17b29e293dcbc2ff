/*
 * Repeats a round of event handling until one passes without a layout request, counted by an event
 * filter on the application object.
 */
#include "Quedra/selftest/harness/LayoutSettling.hpp"

#include <QCoreApplication>
#include <QEvent>

namespace quedra::selftest {
namespace {

// Counts the layout requests the application delivers while it is installed.
class LayoutRequests : public QObject {
 public:
  int delivered = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) ++delivered;
    // False passes the event on; swallowing it would stop the very layout being waited for.
    return false;
  }
};

}  // namespace

void untilLayoutSettles(const std::function<void()>& round) {
  LayoutRequests requests;
  QCoreApplication::instance()->installEventFilter(&requests);
  do {
    requests.delivered = 0;
    round();
  } while (requests.delivered > 0);
  QCoreApplication::instance()->removeEventFilter(&requests);
}

}  // namespace quedra::selftest
