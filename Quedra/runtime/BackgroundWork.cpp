#include "Quedra/runtime/BackgroundWork.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quedra {
namespace {

// Quitting waits at most this long for a job (a model still loading, say).
constexpr auto kQuitWait = std::chrono::seconds(2);

class ThreadBackgroundWork final : public BackgroundWork {
 public:
  ~ThreadBackgroundWork() override {
    std::unique_lock locked(state_->lock);
    state_->idle.wait_for(locked, kQuitWait, [this] { return state_->running == 0; });
  }

  void run(std::function<void()> job) override {
    {
      std::lock_guard guard(state_->lock);
      ++state_->running;
    }
    std::thread([state = state_, job = std::move(job)] {
      job();
      std::lock_guard guard(state->lock);
      if (--state->running == 0) state->idle.notify_all();
    }).detach();
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

std::shared_ptr<BackgroundWork> makeThreadBackgroundWork() { return std::make_shared<ThreadBackgroundWork>(); }

}  // namespace quedra
