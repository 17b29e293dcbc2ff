#include "platform/core/SerialQueue.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/core/Log.hpp"

namespace platform {

struct SerialQueue::State {
  explicit State(std::string name) : label(std::move(name)) {}

  const std::string label;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Task> tasks;  // guarded by mutex
  bool closing = false;    // guarded by mutex
  std::thread worker;
};

namespace {

// The queue whose task the calling thread runs, for isCurrent and sync.
thread_local const void* currentQueue = nullptr;

void runLogged(const std::string& label, const SerialQueue::Task& task) {
  try {
    task();
  } catch (const std::exception& error) {
    Logger("local.quedra.platform", "queue").error(label + ": task failed: " + error.what());
  } catch (...) {
    Logger("local.quedra.platform", "queue").error(label + ": task failed");
  }
}

}  // namespace

SerialQueue::SerialQueue(std::string label) : state_(std::make_shared<State>(std::move(label))) {
  // The worker holds the state itself, so a detached worker outlives this object safely.
  state_->worker = std::thread([state = state_] {
    currentQueue = state.get();
    std::unique_lock lock(state->mutex);
    while (true) {
      state->wake.wait(lock, [&] { return state->closing || !state->tasks.empty(); });
      if (state->tasks.empty()) return;  // closing, and nothing left to run
      Task task = std::move(state->tasks.front());
      state->tasks.pop_front();
      lock.unlock();
      runLogged(state->label, task);
      task = nullptr;  // release what the task captured before taking the lock again
      lock.lock();
    }
  });
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(state_->mutex);
    state_->closing = true;
  }
  state_->wake.notify_one();
  if (isCurrent()) {
    state_->worker.detach();
  } else {
    state_->worker.join();
  }
}

const std::string& SerialQueue::label() const { return state_->label; }

void SerialQueue::async(Task task) {
  {
    std::lock_guard lock(state_->mutex);
    state_->tasks.push_back(std::move(task));
  }
  state_->wake.notify_one();
}

void SerialQueue::sync(const Task& task) {
  if (isCurrent()) {
    task();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  std::exception_ptr failure;
  async([&] {
    try {
      task();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(doneMutex);
    done = true;
    doneSignal.notify_one();
  });
  std::unique_lock lock(doneMutex);
  doneSignal.wait(lock, [&] { return done; });
  if (failure) std::rethrow_exception(failure);
}

bool SerialQueue::isCurrent() const { return currentQueue == state_.get(); }

}  // namespace platform
