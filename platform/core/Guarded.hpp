// A value behind a mutex of its own: a read copies it, a change holds the mutex throughout,
// so concurrent changes through `modify` combine. Thread-safe; not copyable.
#pragma once

#include <utility>

#include "platform/core/Mutex.hpp"

namespace platform {

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  T get() const {
    MutexLock lock(mutex_);
    return value_;
  }

  void set(T value) {
    MutexLock lock(mutex_);
    value_ = std::move(value);
  }

  // Stores `value` and returns the one it replaces.
  T exchange(T value) {
    MutexLock lock(mutex_);
    return std::exchange(value_, std::move(value));
  }

  // Runs `change` on the value with the mutex held.
  template <typename Change>
  void modify(Change&& change) {
    MutexLock lock(mutex_);
    std::forward<Change>(change)(value_);
  }

 private:
  mutable Mutex mutex_;
  T value_ QUEDRA_GUARDED_BY(mutex_) = T();
};

}  // namespace platform
