/*
 * Wraps the QApplication and turns termination signals into an ordinary quit of the event loop. A
 * signal handler writes a byte to a socket pair, a notifier on the other end reads it inside the
 * loop and asks Qt to quit, and Qt's aboutToQuit then reaches the delegate. Menu quits and signals
 * thus share one shutdown path.
 */
#include "Quedra/ui/Application.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <csignal>

namespace quedra {
namespace {

// Index 0 is read by the notifier and index 1 is written by the handler. Global because a signal
// handler receives no context pointer.
int signalPipe[2] = {-1, -1};

// Only write() is called here: it is async-signal-safe, while Qt's functions are not.
void forwardSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

struct Application::Impl {
  explicit Impl(int& argc, char** argv) : app(argc, argv) {}
  QApplication app;
  // Declared after `app` so that it is destroyed first, while the application object still exists.
  std::unique_ptr<QSocketNotifier> signals;
};

Application::Application(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {
  QApplication::setApplicationName("Quedra");
  QApplication::setDesktopFileName("quedra");
  QApplication::setQuitOnLastWindowClosed(false);
  // The desktop asks a program to quit with a signal; it ends the loop like the Quit item.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
    impl_->signals = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(impl_->signals.get(), &QSocketNotifier::activated, [] {
      char byte;
      // Takes the byte out; left unread, it would keep the notifier firing.
      [[maybe_unused]] const auto ignored = ::read(signalPipe[0], &byte, 1);
      QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
  }
}

Application::~Application() = default;

int Application::run(ApplicationDelegate& delegate) {
  QObject::connect(&impl_->app, &QCoreApplication::aboutToQuit,
                   [&delegate] { delegate.applicationWillTerminate(); });
  delegate.applicationWillFinishLaunching();
  // The zero timer can fire only once exec() processes events, which puts this call inside the
  // running loop.
  QTimer::singleShot(0, [&delegate] { delegate.applicationDidFinishLaunching(); });
  return QApplication::exec();
}

void Application::exit(int status) { QCoreApplication::exit(status); }

void Application::showAlert(const std::string& message, const std::string& informative) {
  QMessageBox box(QMessageBox::Warning, "Quedra", QString::fromStdString(message));
  box.setInformativeText(QString::fromStdString(informative));
  box.exec();
}

bool Application::hasTray() { return QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace quedra
