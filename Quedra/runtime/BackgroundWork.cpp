#include "Quedra/runtime/BackgroundWork.hpp"

#include <chrono>
#include <condition_variable>
#include <thread>

#include "platform/core/Mutex.hpp"

namespace quedra {
namespace {

// Quitting waits at most this long for a job (a model still loading, say).
constexpr auto kQuitWait = std::chrono::seconds(2);

class ThreadBackgroundWork final : public BackgroundWork {
 public:
  ~ThreadBackgroundWork() override {
    platform::MutexLock locked(state_->lock);
    state_->idle.wait_for(state_->lock, kQuitWait,
                          [this]() QUEDRA_REQUIRES(state_->lock) { return state_->running == 0; });
  }

  void run(std::function<void()> job) override {
    {
      platform::MutexLock guard(state_->lock);
      ++state_->running;
    }
    std::thread([state = state_, job = std::move(job)] {
      job();
      platform::MutexLock guard(state->lock);
      if (--state->running == 0) state->idle.notify_all();
    }).detach();
  }

 private:
  struct State {
    platform::Mutex lock;
    // Waits on the annotated mutex, which std::condition_variable cannot take.
    std::condition_variable_any idle;
    int running QUEDRA_GUARDED_BY(lock) = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

std::shared_ptr<BackgroundWork> makeThreadBackgroundWork() {
  return std::make_shared<ThreadBackgroundWork>();
}

}  // namespace quedra
