// How much processor time an early window of a recording takes on one thread, and whether the
// run over the finished recording does better to wait for the windows still being decoded or
// to decode them afresh.
//
// Beside busy processes the early windows run on one thread each, on the share of a core the
// other processes leave them. When the recording ends, a window kept runs on at the run's
// priority, on a core of its own, while the run decodes the window that reaches the end on
// its other threads; a window stopped is decoded by the run too, after that one, on all of
// them. So a window is worth waiting for while the processor time it has left is no more
// than the run takes for two windows. Its thread's processor time tells how far it got,
// whatever share of a core it had; the last window decoded on one thread tells what a whole
// one takes.
//
// Not thread-safe: its owner guards it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace rivulet::detail {

class WindowPace {
 public:
  using Duration = std::chrono::nanoseconds;
  // The processor time the thread decoding a window has used so far; none when it cannot be
  // read.
  using ProcessorClock = std::function<std::optional<Duration>()>;

  // A window is handed to a thread to decode on `threads` operator threads; the ticket
  // names it.
  std::uint64_t started(int threads);
  // Its thread begins the decoding; `clock` reads that thread's processor time.
  void running(std::uint64_t ticket, ProcessorClock clock);
  // The window was decoded: the processor time it took sets what a window on one thread takes.
  void decoded(std::uint64_t ticket);
  // The window ended without a result (stopped, failed): it says nothing of the cost.
  void dropped(std::uint64_t ticket);

  // Whether every window in progress is worth waiting for by a run on `runThreads` operator
  // threads: a window on one thread when the processor time it has left is at most twice
  // what the run takes for a window (a window on one thread's processor time over the
  // run's speedup on its threads). A window on several threads always is: the matrix
  // library keeps one thread count for every call running, so until it ends the run's calls
  // take its count, and leaving it to run on gains nothing. So is one before any window on
  // one thread was decoded, whose cost is not known.
  bool worthWaitingFor(int runThreads) const;

 private:
  struct InProgress {
    int threads = 1;
    ProcessorClock clock;  // empty until its thread begins
    Duration atStart = Duration::zero();

    // The processor time it has used; none before its thread begins, or once the clock
    // cannot be read.
    std::optional<Duration> used() const;
  };

  std::uint64_t next_ = 0;
  std::map<std::uint64_t, InProgress> inProgress_;
  std::optional<Duration> oneThreadWindow_;  // the last window decoded on one thread
};

}  // namespace rivulet::detail
