#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "Rivulet/asr/longaudio/detail/WindowPace.hpp"

namespace rivulet::detail {
namespace {

using std::chrono::milliseconds;
using Duration = WindowPace::Duration;

// A thread's processor time, set by the test; none while `readable` is false.
struct FakeThread {
  Duration time = milliseconds(0);
  bool readable = true;

  WindowPace::ProcessorClock clock() {
    return [this]() -> std::optional<Duration> {
      return readable ? std::optional<Duration>(time) : std::nullopt;
    };
  }
};

// Decodes a window on one thread of `thread` that takes `took` of processor time.
void decodeOneThreadWindow(WindowPace& pace, FakeThread& thread, milliseconds took) {
  const std::uint64_t ticket = pace.started(1);
  pace.running(ticket, thread.clock());
  thread.time += took;
  pace.decoded(ticket);
}

TEST(WindowPaceTest, WaitsForAOneThreadWindowWhileItHasLeftNoMoreThanTheRunTakesForTwo) {
  // On one thread a window takes 600 ms of processor time; a run on 4 threads about 220 ms,
  // so one kept is worth it with up to about 435 ms left.
  struct Case {
    const char* what;
    int earlierThreads;  // the thread count of a window decoded before; 0: none
    int threads;         // the window in progress
    bool begun;          // its thread has begun it
    milliseconds used;   // the processor time it has used
    bool readable;       // its clock can still be read
    int runThreads;
    bool worthWaitingFor;
  };
  const Case cases[] = {
      {"just begun", 1, 1, true, milliseconds(100), true, 4, false},
      {"a third done", 1, 1, true, milliseconds(200), true, 4, true},
      {"nearly done", 1, 1, true, milliseconds(550), true, 4, true},
      {"used more than the one before", 1, 1, true, milliseconds(700), true, 4, true},
      {"handed over, its thread not begun", 1, 1, false, milliseconds(0), true, 4, false},
      {"its clock no longer read", 1, 1, true, milliseconds(500), false, 4, false},
      {"a run on two threads gains from any kept", 1, 1, true, milliseconds(0), true, 2, true},
      {"a run on no more threads gains nothing", 1, 1, true, milliseconds(0), true, 1, true},
      {"no window on one thread decoded before", 4, 1, true, milliseconds(0), true, 4, true},
      {"no window decoded before", 0, 1, true, milliseconds(0), true, 4, true},
      {"several threads bind the run's count anyway", 1, 2, true, milliseconds(0), true, 4, true},
  };
  for (const Case& c : cases) {
    WindowPace pace;
    FakeThread thread;
    thread.time = milliseconds(5000);  // the thread ran other windows before
    if (c.earlierThreads == 1) decodeOneThreadWindow(pace, thread, milliseconds(600));
    if (c.earlierThreads > 1) {
      const std::uint64_t ticket = pace.started(c.earlierThreads);
      pace.running(ticket, thread.clock());
      thread.time += milliseconds(100);
      pace.decoded(ticket);
    }
    const std::uint64_t ticket = pace.started(c.threads);
    if (c.begun) pace.running(ticket, thread.clock());
    thread.time += c.used;
    thread.readable = c.readable;
    EXPECT_EQ(pace.worthWaitingFor(c.runThreads), c.worthWaitingFor) << c.what;
  }
}

TEST(WindowPaceTest, EveryWindowInProgressMustBeWorthWaitingForAndOnlyDecodedOnesSetTheCost) {
  WindowPace pace;
  FakeThread first;
  FakeThread second;
  decodeOneThreadWindow(pace, first, milliseconds(600));

  const std::uint64_t nearlyDone = pace.started(1);
  pace.running(nearlyDone, first.clock());
  first.time += milliseconds(500);
  const std::uint64_t justBegun = pace.started(1);
  pace.running(justBegun, second.clock());
  second.time += milliseconds(50);
  EXPECT_FALSE(pace.worthWaitingFor(4));
  pace.dropped(justBegun);
  EXPECT_TRUE(pace.worthWaitingFor(4));

  // A window stopped early sets no cost: 100 ms left of the 600 is still worth waiting for.
  const std::uint64_t stopped = pace.started(1);
  pace.running(stopped, second.clock());
  second.time += milliseconds(20);
  pace.dropped(stopped);
  const std::uint64_t later = pace.started(1);
  pace.running(later, second.clock());
  second.time += milliseconds(500);
  EXPECT_TRUE(pace.worthWaitingFor(4));

  // A decoded one does, from its own start (not the thread's whole time): 2000 ms a window
  // now, so 500 ms used leaves too much.
  first.time += milliseconds(1500);
  pace.decoded(nearlyDone);
  EXPECT_FALSE(pace.worthWaitingFor(4));
}

}  // namespace
}  // namespace rivulet::detail
