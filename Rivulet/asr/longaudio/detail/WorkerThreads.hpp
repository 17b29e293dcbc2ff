// One thread per worker of a pool, each running the tasks handed to its worker one at a
// time, and none outliving the pool: results are collected in the order the tasks
// finish, a task's error reaches the collector, and destroying the pool asks the task
// still running to stop and joins every thread.
//
// A worker's thread is started with its first task and kept for the later ones, because
// a thread's first model prediction costs far more than the following ones. Between tasks
// it gives back its operator threads (releaseOperatorThreads), and so does the owner while it
// waits for results.
//
// Thread-compatible: one owner hands out tasks and collects results; the tasks run
// concurrently with it and with each other and share nothing through the pool but their
// results.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "platform/ml/ModelCallThreads.hpp"

namespace rivulet::detail {

template <typename Result>
class WorkerThreads {
 public:
  using Task = std::function<Result(std::stop_token)>;

  // `count` workers. Tasks see a stop request once `parent` is stopped, `cancelAll` is
  // called or the pool is destroyed.
  WorkerThreads(std::size_t count, const std::stop_token& parent)
      : workers_(count), parentStop_(parent, StopRelay{&stop_}) {}
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  ~WorkerThreads() {
    cancelAll();
    {
      platform::MutexLock lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    for (Worker& worker : workers_) {
      if (worker.thread.joinable()) worker.thread.join();
    }
  }

  // Runs `task` on worker `index`'s thread; the worker must have no task pending. Throws
  // std::system_error when the worker's thread cannot be started (nothing runs then).
  void run(std::size_t index, Task task) {
    Worker& worker = workers_.at(index);
    if (!worker.thread.joinable()) worker.thread = std::thread([this, index] { serve(index); });
    {
      platform::MutexLock lock(mutex_);
      worker.task = std::move(task);
    }
    ++pending_;
    changed_.notify_all();
  }

  // Tasks handed out and not yet collected.
  std::size_t pending() const { return pending_; }

  // Waits for the next task to finish (one must be pending) and returns its result, or
  // rethrows the error it ended with.
  Result next() {
    // The owner waits while the workers make their calls: operator threads it started (one
    // parallel tensor operation is enough) would slow theirs.
    platform::releaseOperatorThreads();
    Outcome outcome = takeOutcome();
    --pending_;
    if (outcome.error) std::rethrow_exception(outcome.error);
    return std::move(*outcome.result);
  }

  void cancelAll() { stop_.request_stop(); }

 private:
  struct Worker {
    std::thread thread;
    std::optional<Task> task;  // guarded by mutex_
  };
  struct Outcome {
    std::optional<Result> result;
    std::exception_ptr error;
  };
  struct StopRelay {
    std::stop_source* target;
    void operator()() const { target->request_stop(); }
  };

  // Waits on the mutex itself while a MutexLock holds it, so the analysis sees it held.
  Outcome takeOutcome() {
    platform::MutexLock lock(mutex_);
    finished_.wait(mutex_, [this]() QUEDRA_REQUIRES(mutex_) { return !outcomes_.empty(); });
    Outcome outcome = std::move(outcomes_.front());
    outcomes_.pop_front();
    return outcome;
  }

  void serve(std::size_t index) {
    const std::stop_token stop = stop_.get_token();
    while (true) {
      Task task;
      {
        platform::MutexLock lock(mutex_);
        changed_.wait(mutex_,
                      [&]() QUEDRA_REQUIRES(mutex_) { return closing_ || workers_[index].task.has_value(); });
        if (!workers_[index].task) return;  // closing with nothing left to run
        task = std::move(*workers_[index].task);
        workers_[index].task.reset();
      }
      Outcome outcome;
      try {
        outcome.result.emplace(task(stop));
      } catch (...) {
        outcome.error = std::current_exception();
      }
      // Idle until its next task: its operator threads would slow the calls of the others.
      platform::releaseOperatorThreads();
      {
        platform::MutexLock lock(mutex_);
        outcomes_.push_back(std::move(outcome));
      }
      finished_.notify_one();
    }
  }

  std::vector<Worker> workers_;
  std::size_t pending_ = 0;  // owner only
  std::stop_source stop_;    // before parentStop_: the relay may run while it is built
  std::stop_callback<StopRelay> parentStop_;
  platform::Mutex mutex_;
  std::condition_variable_any changed_;   // a task was handed out, or the pool closes
  std::condition_variable_any finished_;  // an outcome arrived
  bool closing_ QUEDRA_GUARDED_BY(mutex_) = false;
  std::deque<Outcome> outcomes_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet::detail
