// Time and sleeping behind one seam, so tests never wait on the wall clock.
#pragma once

#include <chrono>
#include <memory>

#include "platform/core/Date.hpp"

namespace platform {

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using Instant = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;

  // The current calendar moment.
  virtual Date now() const = 0;
  // A monotonic reading for measuring intervals.
  virtual Instant monotonicNow() const = 0;
  // Blocks the calling thread for `duration` (a test clock advances instead).
  virtual void sleepFor(Duration duration) = 0;

  // The process's real clock; shared and thread-safe.
  static std::shared_ptr<Clock> system();
};

// A clock that only moves when told to; `sleepFor` advances it. Thread-compatible.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(Date start = Date{}) : now_(start) {}

  Date now() const override { return now_; }
  Instant monotonicNow() const override { return Instant{} + elapsed_; }
  void sleepFor(Duration duration) override { advance(duration); }

  void advance(Duration duration);
  void set(Date date) { now_ = date; }

 private:
  Date now_;
  Duration elapsed_{};
};

}  // namespace platform
