/*
 * Runs the timers on one thread, which sleeps until the nearest deadline and calls that timer's
 * tick with the mutex released. The condition variable works both ways: it wakes the thread when a
 * timer is added or the queue stops, and tells cancel() that a running tick has ended.
 */
#include "Rivulet/hub/StallWatchdogQueue.hpp"

#include <pthread.h>

namespace rivulet {

StallWatchdogQueue& StallWatchdogQueue::shared() {
  static StallWatchdogQueue queue;
  return queue;
}

// thread_ is the last member, so the mutex, map and flags exist before run() uses them.
StallWatchdogQueue::StallWatchdogQueue() : thread_([this] { run(); }) {}

StallWatchdogQueue::~StallWatchdogQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

StallWatchdogQueue::TimerId StallWatchdogQueue::scheduleRepeating(std::chrono::nanoseconds interval,
                                                                  std::function<void()> tick) {
  std::lock_guard lock(mutex_);
  const TimerId id = nextId_++;
  timers_[id] = Timer{std::chrono::steady_clock::now() + interval, interval, std::move(tick)};
  changed_.notify_all();
  return id;
}

void StallWatchdogQueue::cancel(TimerId id) {
  std::unique_lock lock(mutex_);
  timers_.erase(id);
  // A tick that cancels its own timer would otherwise wait for itself forever.
  if (std::this_thread::get_id() == thread_.get_id()) return;
  changed_.wait(lock, [&] { return running_ != id; });
}

void StallWatchdogQueue::run() {
  pthread_setname_np(pthread_self(), "stall-watchdog");
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (timers_.empty()) {
      changed_.wait(lock);
      continue;
    }
    auto due = timers_.begin();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.deadline < due->second.deadline) due = it;
    }
    if (std::chrono::steady_clock::now() < due->second.deadline) {
      changed_.wait_until(lock, due->second.deadline);
      continue;  // the set of timers may have changed meanwhile
    }
    const TimerId id = due->first;
    // Counted from the old deadline, so lateness does not add up: due at 20 s, run at 21 s, next
    // due at 30 s for a 10 s interval.
    due->second.deadline += due->second.interval;
    // A copy, because cancel() may erase the entry while the tick runs unlocked.
    std::function<void()> tick = due->second.tick;
    running_ = id;
    lock.unlock();
    tick();
    lock.lock();
    running_ = 0;
    changed_.notify_all();
  }
}

}  // namespace rivulet
