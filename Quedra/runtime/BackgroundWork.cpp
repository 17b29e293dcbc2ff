#include "Quedra/runtime/BackgroundWork.hpp"

#include <atomic>
#include <list>
#include <memory>
#include <thread>

#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace quedra {
namespace {

class ThreadBackgroundWork final : public BackgroundWork {
 public:
  ~ThreadBackgroundWork() override {
    // A job may start another while this waits: it is joined in the next round.
    for (;;) {
      std::list<Job> jobs;
      {
        platform::MutexLock locked(lock_);
        jobs.swap(jobs_);
      }
      if (jobs.empty()) return;
      for (Job& job : jobs) job.thread.join();
    }
  }

  void run(std::function<void()> job) override {
    platform::MutexLock locked(lock_);
    joinFinished();
    Job& added = jobs_.emplace_back();
    added.done = std::make_shared<std::atomic<bool>>(false);
    added.thread = std::thread([job = std::move(job), done = added.done]() mutable {
      job();
      // What the job holds (models, say) goes before it counts as done.
      job = nullptr;
      done->store(true, std::memory_order_release);
    });
  }

 private:
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  // Threads whose job has returned end at once; joining them keeps the list short.
  void joinFinished() QUEDRA_REQUIRES(lock_) {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      if (it->done->load(std::memory_order_acquire)) {
        it->thread.join();
        it = jobs_.erase(it);
      } else {
        ++it;
      }
    }
  }

  platform::Mutex lock_;
  std::list<Job> jobs_ QUEDRA_GUARDED_BY(lock_);
};

}  // namespace

std::shared_ptr<BackgroundWork> makeThreadBackgroundWork() {
  return std::make_shared<ThreadBackgroundWork>();
}

}  // namespace quedra
