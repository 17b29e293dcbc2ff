// The application's main-thread event loop as the controller sees it: work posted from any
// thread, one-shot and repeating timers, and the request to quit. The production loop is
// Qt's; tests drive a manual one with virtual time.
#pragma once

#include <functional>
#include <memory>

namespace quedra {

// A scheduled timer. Destroying it cancels it: its work never runs afterwards.
class Timer {
 public:
  virtual ~Timer() = default;
};

class MainLoop {
 public:
  virtual ~MainLoop() = default;

  // Runs `work` on the main thread in a later turn of the loop. Thread-safe.
  virtual void post(std::function<void()> work) = 0;

  // Runs `fire` on the main thread after `delaySeconds`, and then every `repeatSeconds`
  // when that is positive. `toleranceSeconds` lets the loop group wake-ups. Main thread.
  virtual std::unique_ptr<Timer> schedule(double delaySeconds, double repeatSeconds, double toleranceSeconds,
                                          std::function<void()> fire) = 0;

  // Asks the loop to end; the application then terminates normally. Main thread.
  virtual void quit() = 0;
};

// The Qt event loop of the running application (QCoreApplication must exist).
std::shared_ptr<MainLoop> qtMainLoop();

}  // namespace quedra
