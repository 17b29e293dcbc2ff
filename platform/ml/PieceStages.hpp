// A run of stages, each of pieces that the threads of one parallel region take one at a time,
// every thread going on to the next stage once all of this one's pieces are done: one fork and
// join for the whole run instead of one per stage. A thread waits only for pieces taken, never
// for the other threads to arrive, so a region given fewer threads (or one, nested) still
// finishes, in the same order of work.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace platform {

class PieceStages {
 public:
  explicit PieceStages(std::int64_t stages)
      : stages_(stages), counters_(std::make_unique<Counter[]>(static_cast<std::size_t>(stages))) {}

  std::int64_t stages() const { return stages_; }

  // `work(thread)` on each of `threads` operator threads of the calling thread (thread in
  // [0, threads)), in one parallel region, each taking its pieces through run(); the stages
  // start over first.
  void runOnThreads(std::int64_t threads, const std::function<void(std::int64_t thread)>& work);

  // `work(piece)` for the pieces of `stage` this thread takes, `first()` before the first of
  // them (while a piece of it is left, the stage before is done and the next not begun), then
  // waits until every piece of it is done (its writes seen).
  template <typename First, typename Work>
  void run(std::int64_t stage, std::int64_t pieces, const First& first, const Work& work) {
    Counter& counter = counters_[static_cast<std::size_t>(stage)];
    std::int64_t finished = 0;
    for (std::int64_t piece = counter.next.fetch_add(1, std::memory_order_relaxed); piece < pieces;
         piece = counter.next.fetch_add(1, std::memory_order_relaxed)) {
      if (finished == 0) first();
      work(piece);
      ++finished;
    }
    if (finished > 0) counter.done.fetch_add(finished, std::memory_order_acq_rel);
    for (int spins = 0; counter.done.load(std::memory_order_acquire) < pieces; ++spins) {
      // Beside busy processes the piece waited for may be on a thread without a core.
      if (spins < 4096)
        pause();
      else
        std::this_thread::yield();
    }
  }

 private:
  struct Counter {
    alignas(64) std::atomic<std::int64_t> next{0};
    alignas(64) std::atomic<std::int64_t> done{0};
  };

  static void pause() {
#if defined(__x86_64__) || defined(_M_X64)
    _mm_pause();
#endif
  }

  std::int64_t stages_;
  std::unique_ptr<Counter[]> counters_;
};

}  // namespace platform
