// A one-consumer channel of values that may end with an error: the producer side
// (`Continuation`) yields values and finishes the stream, the consumer side
// (`ThrowingStream`) takes them in order. Buffering is unbounded. A termination handler
// runs exactly once, when the producer finishes or when the consumer cancels or drops the
// stream, on whichever thread did so. Thread-safe.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace susurra {

namespace detail {

template <typename T>
struct StreamChannel {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> values;
  bool finished = false;
  std::exception_ptr error;
  std::function<void()> onTermination;

  // Marks the end and runs the termination handler once, outside the lock.
  void terminate(std::exception_ptr failure, bool dropValues) {
    std::function<void()> handler;
    {
      std::lock_guard lock(mutex);
      if (dropValues) values.clear();
      if (finished) return;
      finished = true;
      error = std::move(failure);
      handler = std::exchange(onTermination, nullptr);
    }
    ready.notify_all();
    if (handler) handler();
  }
};

}  // namespace detail

template <typename T>
class ThrowingStream;

template <typename T>
class StreamContinuation {
 public:
  // Hands `value` to the consumer; ignored once the stream has ended.
  void yield(T value) const {
    {
      std::lock_guard lock(channel_->mutex);
      if (channel_->finished) return;
      channel_->values.push_back(std::move(value));
    }
    channel_->ready.notify_one();
  }

  // Ends the stream after the values already yielded; with an error, the consumer
  // receives it after those values. Later calls do nothing.
  void finish(std::exception_ptr error = nullptr) const { channel_->terminate(std::move(error), false); }

  // Replaces the termination handler. Set after the end, it runs at once.
  void setOnTermination(std::function<void()> handler) const {
    {
      std::lock_guard lock(channel_->mutex);
      if (!channel_->finished) {
        channel_->onTermination = std::move(handler);
        return;
      }
    }
    if (handler) handler();
  }

 private:
  friend class ThrowingStream<T>;
  explicit StreamContinuation(std::shared_ptr<detail::StreamChannel<T>> channel)
      : channel_(std::move(channel)) {}
  std::shared_ptr<detail::StreamChannel<T>> channel_;
};

template <typename T>
class ThrowingStream {
 public:
  // A new stream and the continuation that feeds it.
  static std::pair<ThrowingStream, StreamContinuation<T>> make() {
    auto channel = std::make_shared<detail::StreamChannel<T>>();
    return {ThrowingStream(channel), StreamContinuation<T>(channel)};
  }

  ThrowingStream(ThrowingStream&&) noexcept = default;
  ThrowingStream& operator=(ThrowingStream&& other) noexcept {
    if (this != &other) {
      cancel();
      channel_ = std::move(other.channel_);
    }
    return *this;
  }
  ThrowingStream(const ThrowingStream&) = delete;
  ThrowingStream& operator=(const ThrowingStream&) = delete;
  // Dropping the stream cancels it.
  ~ThrowingStream() { cancel(); }

  // The next value, waiting for one; nothing once the stream has ended (or was cancelled).
  // Throws the producer's error after the values yielded before it, once.
  std::optional<T> next() {
    std::unique_lock lock(channel_->mutex);
    channel_->ready.wait(lock, [&] { return !channel_->values.empty() || channel_->finished; });
    if (!channel_->values.empty()) {
      T value = std::move(channel_->values.front());
      channel_->values.pop_front();
      return value;
    }
    if (auto error = std::exchange(channel_->error, nullptr)) std::rethrow_exception(error);
    return std::nullopt;
  }

  // Ends the stream from the consumer's side: values not yet taken are dropped and a
  // waiting `next` returns nothing. Idempotent.
  void cancel() {
    if (channel_) channel_->terminate(nullptr, true);
  }

 private:
  explicit ThrowingStream(std::shared_ptr<detail::StreamChannel<T>> channel) : channel_(std::move(channel)) {}
  std::shared_ptr<detail::StreamChannel<T>> channel_;
};

}  // namespace susurra
