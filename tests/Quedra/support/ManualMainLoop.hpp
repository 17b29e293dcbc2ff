// A main loop with virtual time: posted work runs on `runPending`, timers fire as `advance`
// moves the clock. Work may be posted from any thread (as the live preview does); everything
// else belongs to the test's thread.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "Quedra/runtime/MainLoop.hpp"

namespace quedra::testing {

class ManualMainLoop final : public MainLoop {
 public:
  void post(std::function<void()> work) override {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(work));
  }
  std::unique_ptr<Timer> schedule(double delaySeconds, double repeatSeconds, double toleranceSeconds,
                                  std::function<void()> fire) override;
  void quit() override { ++quitRequests; }

  // Runs posted work, including work posted meanwhile.
  void runPending();
  // Moves time forward, firing due timers in order and running posted work.
  void advance(double seconds);

  std::size_t pendingCount() const {
    std::lock_guard lock(postedMutex_);
    return posted_.size();
  }
  std::size_t timerCount() const { return timers_.size(); }
  double now() const { return now_; }
  int quitRequests = 0;

 private:
  struct Entry {
    double due;
    double repeat;
    std::function<void()> fire;
  };
  class Handle;

  mutable std::mutex postedMutex_;
  std::deque<std::function<void()>> posted_;
  std::map<int, Entry> timers_;
  int nextId_ = 0;
  double now_ = 0;
};

}  // namespace quedra::testing
