#include <gtest/gtest.h>

#include <chrono>

#include "Rivulet/asr/longaudio/detail/WindowPace.hpp"

namespace rivulet::detail {
namespace {

using Clock = WindowPace::Clock;
using std::chrono::milliseconds;

TEST(WindowPaceTest, WaitsForAWindowOnlyWhenItEndsNoLaterThanTheRunWouldDecodeIt) {
  struct Case {
    const char* what;
    int earlierThreads;  // the thread count of a window decoded before; 0: none
    milliseconds earlierTook;
    int threads;           // the window in progress
    milliseconds elapsed;  // since it started
    int runThreads;
    bool worthWaitingFor;
  };
  const Case cases[] = {
      // On one thread, 2 s a window: the run on four takes 0.5 s.
      {"started just before the end", 1, milliseconds(2000), 1, milliseconds(400), 4, false},
      {"half done", 1, milliseconds(2000), 1, milliseconds(1000), 4, false},
      {"a quarter of its time left", 1, milliseconds(2000), 1, milliseconds(1500), 4, true},
      {"slower than the ones before", 1, milliseconds(2000), 1, milliseconds(2600), 4, true},
      {"a run on no more threads gains nothing", 1, milliseconds(2000), 1, milliseconds(100), 1, true},
      {"the pace of another thread count says nothing", 4, milliseconds(300), 1, milliseconds(100), 4, true},
      {"no window decoded before", 0, milliseconds(0), 1, milliseconds(100), 4, true},
      {"several threads bind the run's count anyway", 2, milliseconds(2000), 2, milliseconds(100), 4, true},
  };
  for (const Case& c : cases) {
    WindowPace pace;
    const Clock::time_point start{};
    if (c.earlierThreads > 0) pace.decoded(pace.started(start, c.earlierThreads), start + c.earlierTook);
    const Clock::time_point began = start + c.earlierTook;
    pace.started(began, c.threads);
    EXPECT_EQ(pace.worthWaitingFor(began + c.elapsed, c.runThreads), c.worthWaitingFor) << c.what;
  }
}

TEST(WindowPaceTest, EveryWindowInProgressMustBeWorthWaitingForAndEndedOnesCountForNothing) {
  WindowPace pace;
  const Clock::time_point start{};
  pace.decoded(pace.started(start, 1), start + milliseconds(2000));
  const Clock::time_point later = start + milliseconds(10000);
  const std::uint64_t nearlyDone = pace.started(later - milliseconds(1900), 1);
  const std::uint64_t justStarted = pace.started(later - milliseconds(100), 1);
  EXPECT_FALSE(pace.worthWaitingFor(later, 4));
  pace.dropped(justStarted);
  EXPECT_TRUE(pace.worthWaitingFor(later, 4));
  // A stopped window sets no pace; a decoded one does, and is no longer in progress.
  pace.decoded(nearlyDone, later);
  EXPECT_TRUE(pace.worthWaitingFor(later, 4));
  const std::uint64_t stopped = pace.started(later, 1);
  pace.dropped(stopped);
  pace.started(later, 1);
  EXPECT_FALSE(pace.worthWaitingFor(later + milliseconds(500), 4));
}

}  // namespace
}  // namespace rivulet::detail
