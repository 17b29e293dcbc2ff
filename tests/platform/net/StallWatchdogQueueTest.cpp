#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/net/StallWatchdogQueue.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Polls until `done` holds or a generous limit passes; loaded machines run slowly.
template <typename Predicate>
bool eventually(Predicate done) {
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(StallWatchdogQueueTest, TicksRepeatUntilCancelledAndNeverAfter) {
  StallWatchdogQueue queue("test.repeat");
  std::atomic<int> ticks{0};
  const auto id = queue.scheduleRepeating(5ms, [&] { ++ticks; });
  ASSERT_TRUE(eventually([&] { return ticks >= 3; }));
  queue.cancel(id);
  const int afterCancel = ticks;
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(ticks, afterCancel);
  queue.cancel(id);  // unknown by now: ignored
}

TEST(StallWatchdogQueueTest, TickMayCancelItsOwnTimer) {
  StallWatchdogQueue queue("test.self-cancel");
  std::atomic<int> ticks{0};
  std::atomic<StallWatchdogQueue::TimerId> id{0};
  id = queue.scheduleRepeating(2ms, [&] {
    ++ticks;
    queue.cancel(id);
  });
  ASSERT_TRUE(eventually([&] { return ticks >= 1; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ticks, 1);
}

// The thread waits for the earliest deadline; cancelling that timer while it waits must
// leave the wait on nothing of the cancelled timer's (the transfer that ended early).
TEST(StallWatchdogQueueTest, CancellingTheAwaitedTimerWhileTheThreadWaitsIsSafe) {
  StallWatchdogQueue queue("test.cancel-while-waiting");
  for (int round = 0; round < 20; ++round) {
    const auto awaited = queue.scheduleRepeating(1h, [] { ADD_FAILURE() << "cancelled timer ticked"; });
    std::this_thread::sleep_for(2ms);  // the thread is now waiting for that deadline
    queue.cancel(awaited);
  }
  // A new timer wakes the waiting thread; it must still tick on time.
  std::atomic<int> ticks{0};
  const auto id = queue.scheduleRepeating(1ms, [&] { ++ticks; });
  EXPECT_TRUE(eventually([&] { return ticks >= 2; }));
  queue.cancel(id);
}

TEST(StallWatchdogQueueTest, AnEarlierTimerIsNotHeldUpByALaterOne) {
  StallWatchdogQueue queue("test.order");
  const auto later = queue.scheduleRepeating(1h, [] {});
  std::this_thread::sleep_for(2ms);
  std::atomic<int> ticks{0};
  const auto sooner = queue.scheduleRepeating(2ms, [&] { ++ticks; });
  EXPECT_TRUE(eventually([&] { return ticks >= 1; }));
  queue.cancel(sooner);
  queue.cancel(later);
}

}  // namespace
}  // namespace platform
