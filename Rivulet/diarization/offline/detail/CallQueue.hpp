// Model calls handed to worker threads while the caller goes on, side by side on one operator
// thread each: a window's embedding network on 4 operator threads spent about a quarter of its
// time waiting at its operators' ends, while windows on one thread each keep every core
// working. Queued, a batch's calls need not wait for the batch before's: the embedding stage
// waited at the end of every batch until its last window was embedded, with the other workers
// idle.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rivulet::offline_detail {

class CallQueue {
 public:
  // `workersNow`, asked whenever a worker looks for work (it must not block), says how many
  // may run work at once (at least one); workers are started as it grows, at the next push or
  // the next end of a work while works wait. Unset, one.
  explicit CallQueue(std::function<int()> workersNow);
  // Drops the work not yet started and waits for the work running.
  ~CallQueue();
  CallQueue(const CallQueue&) = delete;
  CallQueue& operator=(const CallQueue&) = delete;

  // Queues `work`; works start in the order queued and are numbered from 0. Queueing thread
  // only.
  void push(std::function<void()> work);
  // The number the next work queued will take.
  std::size_t pushed() const;
  // Waits until the works numbered `first` up to `end` (not included) have run; then rethrows
  // the first failure of any work, if one failed. After a failure no further work starts.
  void waitFor(std::size_t first, std::size_t end);
  // The operator threads a model call may take beside the works, as each work's own calls do:
  // one while works may run side by side (a team would wait for threads that other calls'
  // threads hold), else the limit of the thread that made the queue.
  int callThreadLimit() const;

 private:
  void startWorkers();  // under the lock
  void work(std::size_t worker);

  std::function<int()> workersNow_;
  int callerLimit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::size_t, std::function<void()>>> queued_;
  std::vector<bool> finished_;  // one entry per work queued, so also the count queued
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::vector<std::jthread> workers_;  // under the lock
};

}  // namespace rivulet::offline_detail
