// A value that tells an optional callback of its assignments, with the value before and the
// new one. Thread-safe: the value and the callback are each Guarded, and the callback runs
// outside their mutexes, on the thread that assigned the value.
#pragma once

#include <functional>
#include <utility>

#include "platform/core/Guarded.hpp"

namespace platform {

// Whether an assignment of the value already held is reported too.
enum class ObservedReport { everyAssignment, changesOnly };

template <typename T, typename Callback = std::function<void(T previous, T current)>>
class ObservedValue {
 public:
  ObservedValue(T initial, ObservedReport report) : report_(report), value_(std::move(initial)) {}

  T get() const { return value_.get(); }

  void set(T value) {
    const T previous = value_.exchange(value);
    if (report_ == ObservedReport::changesOnly && previous == value) return;
    if (const Callback callback = callback_.get()) callback(previous, value);
  }

  Callback callback() const { return callback_.get(); }
  void setCallback(Callback callback) { callback_.set(std::move(callback)); }

 private:
  const ObservedReport report_;
  Guarded<T> value_;
  Guarded<Callback> callback_;
};

}  // namespace platform
