// A named serial executor: one worker thread running its tasks one at a time, in the
// order they were queued. Thread-safe.
//
// Destruction runs every task already queued, then ends the worker. A queue destroyed by
// one of its own tasks (its owner's last reference dropped there) lets the worker finish
// the remaining tasks on its own instead of waiting for itself.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

class SerialQueue {
 public:
  using Task = std::function<void()>;

  explicit SerialQueue(std::string label);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const;

  // Queues `task` and returns at once. An exception escaping the task is logged and
  // dropped; the queue goes on with the next task.
  void async(Task task);

  // Runs `task` after everything queued before it and waits for it; its exception is
  // rethrown here. Called from one of this queue's own tasks, it runs `task` directly,
  // as waiting would never end.
  void sync(const Task& task);

  // Whether the calling thread is this queue's worker, running one of its tasks.
  bool isCurrent() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform
