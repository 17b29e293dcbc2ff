// One lock with a scoped `withLock`: the body runs while the lock is held and the lock is
// released on every exit path, error or not. Not recursive. Thread-safe.
#pragma once

#include "platform/core/Mutex.hpp"

namespace tallow {

class UnfairLock {
 public:
  UnfairLock() = default;
  UnfairLock(const UnfairLock&) = delete;
  UnfairLock& operator=(const UnfairLock&) = delete;

  template <typename Body>
  decltype(auto) withLock(Body&& body) {
    platform::MutexLock lock(mutex_);
    return body();
  }

 private:
  platform::Mutex mutex_;
};

}  // namespace tallow
