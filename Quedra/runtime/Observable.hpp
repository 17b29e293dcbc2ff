// One observable property of an object that lives on the main thread: a value, the
// observers that hear every assignment, and an optional hook that runs after each one.
// Thread-compatible (main thread only).
#pragma once

#include <functional>
#include <utility>

#include "platform/core/Signal.hpp"

namespace quedra {

template <typename T>
class Observable {
 public:
  // `owner` (optional) hears every assignment of every property of its object, after the
  // property's own subscribers.
  explicit Observable(T initial, const platform::Signal<>* owner = nullptr)
      : value_(std::move(initial)), owner_(owner) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  const T& get() const { return value_; }
  const T& operator()() const { return value_; }

  // Stores `value` and announces it, also when it equals the old value; then runs the
  // after-set hook with the old and the new value.
  void set(T value) {
    T old = std::exchange(value_, std::move(value));
    changed_.emit(value_);
    if (owner_) owner_->emit();
    if (didSet_) didSet_(old, value_);
  }

  // Calls `observer` with the current value at once, then with every assigned value.
  // Returns an id for `unsubscribe`.
  int subscribe(std::function<void(const T&)> observer) {
    observer(value_);
    return changed_.connect(std::move(observer));
  }
  void unsubscribe(int id) { changed_.disconnect(id); }

  // The hook that runs after every assignment (the owner's property observer).
  void setDidSet(std::function<void(const T& old, const T& now)> hook) { didSet_ = std::move(hook); }

 private:
  T value_;
  const platform::Signal<>* owner_;
  platform::Signal<T> changed_;
  std::function<void(const T&, const T&)> didSet_;
};

}  // namespace quedra
