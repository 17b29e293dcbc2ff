/*
 * Replaces real waiting with a clock that moves only when a test calls advance, which jumps from
 * one due timer to the next and drains posted work after each. Timers sit in a map by id, and
 * destroying the Handle a caller holds erases its entry, so the loop must outlive its handles.
 */
#include "tests/Quedra/support/ManualMainLoop.hpp"

#include <limits>

namespace quedra::testing {

class ManualMainLoop::Handle final : public Timer {
 public:
  Handle(ManualMainLoop& loop, int id) : loop_(loop), id_(id) {}
  ~Handle() override { loop_.timers_.erase(id_); }

 private:
  ManualMainLoop& loop_;
  int id_;
};

std::unique_ptr<Timer> ManualMainLoop::schedule(double delaySeconds, double repeatSeconds, double,
                                                std::function<void()> fire) {
  const int id = ++nextId_;
  timers_[id] = {now_ + delaySeconds, repeatSeconds, std::move(fire)};
  return std::make_unique<Handle>(*this, id);
}

void ManualMainLoop::runPending() {
  for (;;) {
    std::function<void()> work;
    {
      // Released before the work runs, because the work may post again and would lock this mutex
      // twice.
      std::lock_guard lock(postedMutex_);
      if (posted_.empty()) return;
      work = std::move(posted_.front());
      posted_.pop_front();
    }
    work();
  }
}

void ManualMainLoop::advance(double seconds) {
  const double end = now_ + seconds;
  runPending();
  for (;;) {
    int next = -1;
    // The strict comparison below lets the lower id win a tie.
    double due = std::numeric_limits<double>::infinity();
    for (const auto& [id, entry] : timers_)
      if (entry.due <= end && entry.due < due) {
        due = entry.due;
        next = id;
      }
    if (next < 0) break;
    now_ = due;
    auto& entry = timers_[next];
    auto fire = entry.fire;  // the work may cancel its own timer
    // Updated before firing: a timer due at 1 and repeating every 1 fires at 1, 2 and 3 during
    // advance(3).
    if (entry.repeat > 0)
      entry.due += entry.repeat;
    else
      timers_.erase(next);
    fire();
    runPending();
  }
  now_ = end;
}

}  // namespace quedra::testing
