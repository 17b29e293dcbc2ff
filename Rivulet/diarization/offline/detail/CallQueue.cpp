#include "Rivulet/diarization/offline/detail/CallQueue.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/ml/ModelCallThreads.hpp"

namespace rivulet::offline_detail {

CallQueue::CallQueue(std::function<int()> workersNow)
    : workersNow_(workersNow ? std::move(workersNow) : [] { return 1; }),
      callerLimit_(platform::ModelCallThreadLimit::current()) {}

CallQueue::~CallQueue() {
  std::vector<std::jthread> workers;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    queued_.clear();
    workers = std::move(workers_);
  }
  changed_.notify_all();
  workers.clear();
}

void CallQueue::push(std::function<void()> work) {
  {
    const std::lock_guard lock(mutex_);
    queued_.emplace_back(finished_.size(), std::move(work));
    finished_.push_back(false);
    startWorkers();
  }
  changed_.notify_all();
}

std::size_t CallQueue::pushed() const {
  const std::lock_guard lock(mutex_);
  return finished_.size();
}

void CallQueue::waitFor(std::size_t first, std::size_t end) {
  std::unique_lock lock(mutex_);
  end = std::min(end, finished_.size());
  changed_.wait(lock, [&] {
    for (std::size_t i = first; i < end; ++i)
      if (!finished_[i]) return false;
    return true;
  });
  if (failure_) std::rethrow_exception(failure_);
}

int CallQueue::callThreadLimit() const { return workersNow_() > 1 ? 1 : callerLimit_; }

void CallQueue::startWorkers() {
  const auto wanted = static_cast<std::size_t>(std::max(1, workersNow_()));
  while (!stopping_ && workers_.size() < wanted)
    workers_.emplace_back([this, worker = workers_.size()] { work(worker); });
}

void CallQueue::work(std::size_t worker) {
  while (true) {
    std::pair<std::size_t, std::function<void()>> next;
    bool skip = false;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] {
        return stopping_ ||
               (!queued_.empty() && worker < static_cast<std::size_t>(std::max(1, workersNow_())));
      });
      if (stopping_) return;
      next = std::move(queued_.front());
      queued_.pop_front();
      skip = failure_ != nullptr;
    }
    if (!skip) {
      const platform::ModelCallThreadLimit limit(callThreadLimit());
      try {
        next.second();
      } catch (...) {
        const std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
    }
    {
      const std::lock_guard lock(mutex_);
      finished_[next.first] = true;
      // The limit may have grown since the last push (the other stage ended) while the queue
      // still holds works: the workers it now allows take them from here on, not from the next
      // push, which may be a whole batch away. Without a new thread the workers running go on.
      try {
        if (!queued_.empty()) startWorkers();
      } catch (const std::system_error&) {
      }
    }
    changed_.notify_all();
  }
}

}  // namespace rivulet::offline_detail
