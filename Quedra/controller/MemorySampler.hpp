// Memory sampling while the Models page is seen with a model loaded or loading: a reading
// at once, then one every sampling interval, cleared as soon as the page is no longer seen.
// Also the memory bench, which writes the readings and status changes, time-stamped, to the
// bench output and may close the main window after a given time.
//
// Thread-compatible: used on the main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quedra/controller/ControllerPhase.hpp"
#include "Quedra/runtime/Observable.hpp"
#include "Quedra/system/MemoryReading.hpp"

namespace quedra {

class MainWindow;
class NavigationStore;
class Timer;
class TranscriptionEngine;
struct ControllerServices;

class MemorySampler {
 public:
  // What the sampler reads and writes of its owner; every part must outlive this object.
  // The services are read at each step (the reader, the window checker, the interval, the
  // main loop, the clock and the bench output), so replacing one takes effect at once.
  struct Context {
    const ControllerServices& services;
    const Observable<ControllerPhase>& phase;
    // The engine of the loaded model; nullptr while none is loaded.
    const std::shared_ptr<TranscriptionEngine>& engine;
    NavigationStore& navigation;
    // The main window, made on first show; null before.
    const std::unique_ptr<MainWindow>& window;
    // Where the readings go: nullopt while not sampling.
    Observable<std::optional<MemoryReading>>& appMemory;
    // The status line the bench reports.
    Observable<std::string>& status;
    // Shows the main window (making it when needed).
    std::function<void()> showWindow;
  };

  explicit MemorySampler(Context context);
  // Ends the bench's subscriptions; the timers are cancelled with it.
  ~MemorySampler();
  MemorySampler(const MemorySampler&) = delete;
  MemorySampler& operator=(const MemorySampler&) = delete;

  // True while the Models page is seen (by the window checker when set, else the main
  // window is visible and not covered) and a model is loaded or loading.
  bool isDue() const;
  // Starts sampling when due and not yet running (with a reading at once); stops it when
  // no longer due.
  void update();
  // Cancels the timer and clears the reading.
  void stop();
  // Takes one reading; `appMemory` is assigned only when it differs.
  void sample();
  // Shows the Models page and writes every reading and status, the current ones first.
  // With `closeWindowAfterSeconds`, closes the main window after that many seconds.
  void startBench(std::optional<double> closeWindowAfterSeconds);
  bool isSampling() const { return timer_ != nullptr; }

 private:
  void writeBenchLine(const std::string& text);

  Context context_;
  std::unique_ptr<Timer> timer_;
  std::vector<std::function<void()>> benchCancellables_;
  std::unique_ptr<Timer> benchCloseTask_;
};

}  // namespace quedra
