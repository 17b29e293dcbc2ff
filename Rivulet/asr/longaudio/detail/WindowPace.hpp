// How long the early windows of a recording take, and whether the run over the finished
// recording does better to wait for the ones still being decoded or to decode them afresh.
//
// A window decoded early on one thread (the machine was busy) that started just before the
// recording ended has most of its work ahead of it; the run, above the other processes'
// priority on all its threads, decodes it in a fraction of that time. A window that is
// nearly done is worth waiting for. The pace of the windows decoded before, on as many
// threads, tells the two apart.
//
// Not thread-safe: its owner guards it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>

namespace rivulet::detail {

class WindowPace {
 public:
  using Clock = std::chrono::steady_clock;

  // A window started decoding at `at` on `threads` operator threads; the ticket names it.
  std::uint64_t started(Clock::time_point at, int threads);
  // The window was decoded at `at`: its time sets the pace of later ones on as many threads.
  void decoded(std::uint64_t ticket, Clock::time_point at);
  // The window ended without a result (stopped, failed): it says nothing of the pace.
  void dropped(std::uint64_t ticket);

  // Whether, at `now`, every window in progress is expected to end no later than a run on
  // `runThreads` operator threads would take to decode it afresh, both at the pace of the
  // last window decoded on the window's own thread count (the run's time scaled by the
  // thread counts). A window on several threads is always worth waiting for: the matrix
  // library keeps one thread count for every call running, so until it ends the run's calls
  // take its count, and leaving it to run on gains nothing. So is one without a window of
  // its thread count decoded before it, whose pace is not known.
  bool worthWaitingFor(Clock::time_point now, int runThreads) const;

 private:
  struct InProgress {
    Clock::time_point start;
    int threads = 1;
  };

  std::uint64_t next_ = 0;
  std::map<std::uint64_t, InProgress> inProgress_;
  std::map<int, Clock::duration> lastTime_;  // by thread count
};

}  // namespace rivulet::detail
