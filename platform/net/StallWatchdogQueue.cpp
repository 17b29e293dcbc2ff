#include "platform/net/StallWatchdogQueue.hpp"

#include <pthread.h>

namespace platform {

StallWatchdogQueue::StallWatchdogQueue(std::string label)
    : label_(std::move(label)), thread_([this] { run(); }) {}

StallWatchdogQueue::~StallWatchdogQueue() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

StallWatchdogQueue::TimerId StallWatchdogQueue::scheduleRepeating(std::chrono::nanoseconds interval,
                                                                  std::function<void()> tick) {
  MutexLock lock(mutex_);
  const TimerId id = nextId_++;
  timers_[id] = Timer{std::chrono::steady_clock::now() + interval, interval, std::move(tick)};
  changed_.notify_all();
  return id;
}

void StallWatchdogQueue::cancel(TimerId id) {
  MutexLock lock(mutex_);
  timers_.erase(id);
  if (std::this_thread::get_id() == thread_.get_id()) return;
  // The wait releases and retakes mutex_ itself; the analysis cannot follow it there.
  changed_.wait(mutex_, [&]() QUEDRA_REQUIRES(mutex_) { return running_ != id; });
}

void StallWatchdogQueue::run() {
  pthread_setname_np(pthread_self(), "stall-watchdog");
  mutex_.lock();
  while (!stopping_) {
    if (timers_.empty()) {
      changed_.wait(mutex_);
      continue;
    }
    auto due = timers_.begin();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.deadline < due->second.deadline) due = it;
    }
    // A copy: cancel() may erase the timer while the wait has the lock released, and the
    // wait reads its deadline again when it wakes.
    const auto deadline = due->second.deadline;
    if (std::chrono::steady_clock::now() < deadline) {
      changed_.wait_until(mutex_, deadline);
      continue;  // the set of timers may have changed meanwhile
    }
    const TimerId id = due->first;
    due->second.deadline += due->second.interval;
    std::function<void()> tick = due->second.tick;
    running_ = id;
    mutex_.unlock();
    tick();  // outside the lock: a tick may cancel its own timer
    mutex_.lock();
    running_ = 0;
    changed_.notify_all();
  }
  mutex_.unlock();
}

}  // namespace platform
