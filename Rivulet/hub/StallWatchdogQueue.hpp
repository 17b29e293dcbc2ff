// The one serial queue, "com.rivulet.download.stall-watchdog", that runs the stall timers of
// every transfer in the process: a single thread calling each timer's tick at its interval.
// Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace rivulet {

class StallWatchdogQueue {
 public:
  using TimerId = std::uint64_t;

  static StallWatchdogQueue& shared();
  static constexpr const char* kLabel = "com.rivulet.download.stall-watchdog";

  // Calls `tick` every `interval`, first one interval from now, until cancelled.
  TimerId scheduleRepeating(std::chrono::nanoseconds interval, std::function<void()> tick);
  // Stops a timer. When it returns, the timer's tick is not running (unless the caller is
  // that tick) and never runs again. Unknown ids are ignored.
  void cancel(TimerId id);

  ~StallWatchdogQueue();

 private:
  StallWatchdogQueue();
  void run();

  struct Timer {
    std::chrono::steady_clock::time_point deadline;
    std::chrono::nanoseconds interval;
    std::function<void()> tick;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<TimerId, Timer> timers_;
  TimerId nextId_ = 1;
  TimerId running_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace rivulet
