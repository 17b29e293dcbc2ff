#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "Quedra/runtime/MainLoop.hpp"

namespace quedra {
namespace {

// The QTimer is released with deleteLater, because the work it fires may cancel it.
class QtTimer final : public Timer {
 public:
  QtTimer(double delaySeconds, double repeatSeconds, double toleranceSeconds, std::function<void()> fire)
      : timer_(new QTimer) {
    const auto milliseconds = [](double seconds) {
      return static_cast<int>(seconds > 0 ? seconds * 1000.0 : 0);
    };
    // A coarse timer may fire up to 5% early or late, which is what a tolerance asks for.
    timer_->setTimerType(toleranceSeconds > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
    timer_->setSingleShot(true);
    QTimer* timer = timer_;
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, fire = std::move(fire), repeat = milliseconds(repeatSeconds)] {
                       if (repeat > 0 && timer->isSingleShot()) {
                         timer->setSingleShot(false);
                         timer->start(repeat);
                       }
                       fire();
                     });
    timer_->start(milliseconds(delaySeconds));
  }

  ~QtTimer() override {
    timer_->stop();
    timer_->disconnect();
    timer_->deleteLater();
  }

 private:
  QTimer* timer_;
};

class QtLoop final : public MainLoop {
 public:
  void post(std::function<void()> work) override {
    // Background work may finish while the application is being torn down.
    if (QCoreApplication* application = QCoreApplication::instance())
      QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
  }

  std::unique_ptr<Timer> schedule(double delaySeconds, double repeatSeconds, double toleranceSeconds,
                                  std::function<void()> fire) override {
    return std::make_unique<QtTimer>(delaySeconds, repeatSeconds, toleranceSeconds, std::move(fire));
  }

  void quit() override { QCoreApplication::quit(); }
};

}  // namespace

std::shared_ptr<MainLoop> qtMainLoop() {
  static const auto loop = std::make_shared<QtLoop>();
  return loop;
}

}  // namespace quedra
