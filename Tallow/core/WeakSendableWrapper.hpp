// Carries a weak reference across threads: `value()` yields a strong reference while the
// object lives and nothing after. Never keeps its object alive. Thread-safe.
#pragma once

#include <memory>

#include "platform/core/Mutex.hpp"

namespace tallow {

template <typename Value>
class WeakSendableWrapper {
 public:
  explicit WeakSendableWrapper(const std::shared_ptr<Value>& value = nullptr) : value_(value) {}

  std::shared_ptr<Value> value() const {
    platform::MutexLock lock(mutex_);
    return value_.lock();
  }
  void setValue(const std::shared_ptr<Value>& value) {
    platform::MutexLock lock(mutex_);
    value_ = value;
  }

 private:
  mutable platform::Mutex mutex_;
  std::weak_ptr<Value> value_;
};

}  // namespace tallow
