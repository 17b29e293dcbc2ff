// A mutex, a reader-writer mutex and their scoped locks, annotated for the thread-safety
// analysis. All are thread-safe by nature; none is copyable.
#pragma once

#include <mutex>
#include <shared_mutex>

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

// Many readers or one writer at a time.
class QUEDRA_CAPABILITY("mutex") SharedMutex {
 public:
  SharedMutex() = default;
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void lock() QUEDRA_ACQUIRE() { mutex_.lock(); }
  void unlock() QUEDRA_RELEASE() { mutex_.unlock(); }
  void lock_shared() QUEDRA_ACQUIRE_SHARED() { mutex_.lock_shared(); }
  void unlock_shared() QUEDRA_RELEASE_SHARED() { mutex_.unlock_shared(); }

 private:
  std::shared_mutex mutex_;
};

// Holds a SharedMutex exclusively, for a change.
class QUEDRA_SCOPED_CAPABILITY WriterLock {
 public:
  explicit WriterLock(SharedMutex& mutex) QUEDRA_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~WriterLock() QUEDRA_RELEASE() { mutex_.unlock(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

 private:
  SharedMutex& mutex_;
};

// Holds a SharedMutex shared, for a read.
class QUEDRA_SCOPED_CAPABILITY ReaderLock {
 public:
  explicit ReaderLock(SharedMutex& mutex) QUEDRA_ACQUIRE_SHARED(mutex) : mutex_(mutex) {
    mutex_.lock_shared();
  }
  ~ReaderLock() QUEDRA_RELEASE() { mutex_.unlock_shared(); }
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

 private:
  SharedMutex& mutex_;
};

}  // namespace platform
