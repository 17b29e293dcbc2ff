// A mutex and its scoped lock, annotated for the thread-safety analysis.
#pragma once

#include <mutex>

#include "platform/core/ThreadAnnotations.hpp"

namespace platform {

class QUEDRA_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() QUEDRA_ACQUIRE() { mutex_.lock(); }
  void unlock() QUEDRA_RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

class QUEDRA_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) QUEDRA_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() QUEDRA_RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace platform
