#include "platform/core/Clock.hpp"

#include <thread>

namespace platform {
namespace {

class SystemClock final : public Clock {
 public:
  Date now() const override { return Date::fromTimePoint(std::chrono::system_clock::now()); }
  Instant monotonicNow() const override { return std::chrono::steady_clock::now(); }
  void sleepFor(Duration duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

std::shared_ptr<Clock> Clock::system() {
  static const std::shared_ptr<Clock> instance = std::make_shared<SystemClock>();
  return instance;
}

void ManualClock::advance(Duration duration) {
  elapsed_ += duration;
  now_.secondsSinceReferenceDate += std::chrono::duration<double>(duration).count();
}

}  // namespace platform
