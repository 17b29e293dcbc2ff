// A value that tells an optional callback of its assignments, with the value before and the
// new one. Thread-safe: the value and the callback live under one mutex, and the callback
// runs outside it, on the thread that assigned the value.
#pragma once

#include <functional>
#include <utility>

#include "platform/core/Mutex.hpp"

namespace platform {

// Whether an assignment of the value already held is reported too.
enum class ObservedReport { everyAssignment, changesOnly };

template <typename T, typename Callback = std::function<void(T previous, T current)>>
class ObservedValue {
 public:
  ObservedValue(T initial, ObservedReport report) : report_(report), value_(std::move(initial)) {}

  T get() const {
    MutexLock lock(mutex_);
    return value_;
  }

  void set(T value) {
    Callback callback;
    T previous;
    {
      MutexLock lock(mutex_);
      previous = std::exchange(value_, value);
      callback = callback_;
    }
    if (report_ == ObservedReport::changesOnly && previous == value) return;
    if (callback) callback(previous, value);
  }

  Callback callback() const {
    MutexLock lock(mutex_);
    return callback_;
  }

  void setCallback(Callback callback) {
    MutexLock lock(mutex_);
    callback_ = std::move(callback);
  }

 private:
  const ObservedReport report_;
  mutable Mutex mutex_;
  T value_ QUEDRA_GUARDED_BY(mutex_);
  Callback callback_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace platform
