// A serial queue that runs the stall timers of transfers: a single thread calling each
// timer's tick at its interval. A package keeps one for all of its transfers, so that
// watching a transfer costs no thread of its own. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace platform {

class StallWatchdogQueue {
 public:
  using TimerId = std::uint64_t;

  // Starts the queue's thread. `label` names the queue in diagnostics.
  explicit StallWatchdogQueue(std::string label);
  // Stops the thread; timers still scheduled never tick again.
  ~StallWatchdogQueue();
  StallWatchdogQueue(const StallWatchdogQueue&) = delete;
  StallWatchdogQueue& operator=(const StallWatchdogQueue&) = delete;

  const std::string& label() const noexcept { return label_; }

  // Calls `tick` every `interval`, first one interval from now, until cancelled.
  TimerId scheduleRepeating(std::chrono::nanoseconds interval, std::function<void()> tick)
      QUEDRA_EXCLUDES(mutex_);
  // Stops a timer. When it returns, the timer's tick is not running (unless the caller is
  // that tick) and never runs again. Unknown ids are ignored.
  void cancel(TimerId id) QUEDRA_EXCLUDES(mutex_);

 private:
  void run() QUEDRA_EXCLUDES(mutex_);

  struct Timer {
    std::chrono::steady_clock::time_point deadline;
    std::chrono::nanoseconds interval;
    std::function<void()> tick;
  };

  const std::string label_;
  Mutex mutex_;
  std::condition_variable_any changed_;
  std::map<TimerId, Timer> timers_ QUEDRA_GUARDED_BY(mutex_);
  TimerId nextId_ QUEDRA_GUARDED_BY(mutex_) = 1;
  TimerId running_ QUEDRA_GUARDED_BY(mutex_) = 0;
  bool stopping_ QUEDRA_GUARDED_BY(mutex_) = false;
  std::thread thread_;  // last: it starts once the state above exists
};

}  // namespace platform
