// A one-reader stream of values that ends normally or with an error, pushed from any
// thread without waiting (unbounded buffering).
//
// `make` gives the two ends: the Continuation pushes (yield, finish, fail), the
// AsyncStream reads in order with `next`. Both ends are cheap handles on shared state;
// the stream's values stay readable after the writer is gone. Thread-safe; one reader at a
// time.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

template <typename T>
class AsyncStream {
  struct State {
    platform::Mutex mutex;
    std::condition_variable_any changed;
    std::deque<T> values QUEDRA_GUARDED_BY(mutex);
    bool finished QUEDRA_GUARDED_BY(mutex) = false;
    std::exception_ptr error QUEDRA_GUARDED_BY(mutex);
  };

 public:
  class Continuation {
   public:
    // Adds a value; ignored once the stream has ended.
    void yield(T value) const {
      {
        platform::MutexLock lock(state_->mutex);
        if (state_->finished) return;
        state_->values.push_back(std::move(value));
      }
      state_->changed.notify_all();
    }
    // Ends the stream after the values already pushed.
    void finish() const { end(nullptr); }
    // Ends the stream with `error`, which `next` throws after the values already pushed.
    void fail(std::exception_ptr error) const { end(std::move(error)); }

   private:
    friend class AsyncStream;
    explicit Continuation(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void end(std::exception_ptr error) const {
      {
        platform::MutexLock lock(state_->mutex);
        if (state_->finished) return;
        state_->finished = true;
        state_->error = std::move(error);
      }
      state_->changed.notify_all();
    }
    std::shared_ptr<State> state_;
  };

  static std::pair<AsyncStream, Continuation> make() {
    auto state = std::make_shared<State>();
    return {AsyncStream(state), Continuation(state)};
  }

  // The next value; nullopt at the normal end or when `stop` is requested while waiting.
  // Throws the stream's error once its values are read.
  std::optional<T> next(std::stop_token stop = {}) {
    platform::MutexLock lock(state_->mutex);
    // The wait releases and retakes the mutex itself; the scoped lock still owns it after.
    state_->changed.wait(state_->mutex, stop, [&]() QUEDRA_REQUIRES(state_->mutex) {
      return !state_->values.empty() || state_->finished;
    });
    if (!state_->values.empty()) {
      T value = std::move(state_->values.front());
      state_->values.pop_front();
      return value;
    }
    if (state_->finished && state_->error) std::rethrow_exception(state_->error);
    return std::nullopt;
  }

  // True when both handles read the same stream.
  bool isSameStream(const AsyncStream& other) const { return state_ == other.state_; }

 private:
  explicit AsyncStream(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace rivulet
