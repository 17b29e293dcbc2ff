// Tasks on threads of their own that never outlive their group: results are collected in
// the order the tasks finish, a task's error reaches the collector, and destroying the
// group asks every task still running to stop and joins them all.
//
// Thread-compatible: one owner launches and collects; the tasks run concurrently with it
// and with each other and share nothing through the group but their results.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace rivulet::detail {

template <typename Result>
class TaskGroup {
 public:
  // Tasks see a stop request once `parent` is stopped, `cancelAll` is called or the group
  // is destroyed.
  explicit TaskGroup(const std::stop_token& parent) : parentStop_(parent, StopRelay{&stop_}) {}
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  ~TaskGroup() {
    cancelAll();
    for (auto& entry : threads_) entry.second.join();
  }

  // Starts `task` on a new thread with the group's stop token. Throws std::system_error
  // when no thread can be started (nothing was launched then).
  void launch(std::function<Result(std::stop_token)> task) {
    const std::uint64_t id = nextId_++;
    threads_.emplace(id, std::thread([this, id, task = std::move(task), token = stop_.get_token()] {
      Outcome outcome;
      try {
        outcome.result.emplace(task(token));
      } catch (...) {
        outcome.error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        finished_.emplace_back(id, std::move(outcome));
      }
      ready_.notify_one();
    }));
  }

  // Tasks launched and not yet collected.
  std::size_t pending() const { return threads_.size(); }

  // Waits for the next task to finish (one must be pending), joins its thread and returns
  // its result, or rethrows the error it ended with.
  Result next() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !finished_.empty(); });
    auto [id, outcome] = std::move(finished_.front());
    finished_.pop_front();
    lock.unlock();
    auto thread = threads_.extract(id);
    thread.mapped().join();
    if (outcome.error) std::rethrow_exception(outcome.error);
    return std::move(*outcome.result);
  }

  void cancelAll() { stop_.request_stop(); }

 private:
  struct Outcome {
    std::optional<Result> result;
    std::exception_ptr error;
  };
  struct StopRelay {
    std::stop_source* target;
    void operator()() const { target->request_stop(); }
  };

  std::stop_source stop_;  // before parentStop_: the relay may run while it is built
  std::stop_callback<StopRelay> parentStop_;
  std::map<std::uint64_t, std::thread> threads_;  // owner only
  std::uint64_t nextId_ = 0;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::pair<std::uint64_t, Outcome>> finished_;  // guarded by mutex_
};

}  // namespace rivulet::detail
