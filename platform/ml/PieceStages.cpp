#include "platform/ml/PieceStages.hpp"

#include <ATen/Parallel.h>

namespace platform {

void PieceStages::runOnThreads(std::int64_t threads, const std::function<void(std::int64_t thread)>& work) {
  for (std::int64_t s = 0; s < stages_; ++s) {
    counters_[static_cast<std::size_t>(s)].next.store(0, std::memory_order_relaxed);
    counters_[static_cast<std::size_t>(s)].done.store(0, std::memory_order_relaxed);
  }
  // Given fewer threads than asked (nested, say), a thread runs several ids in turn: each
  // id's wait then finds its stage's pieces done by the ids before it.
  at::parallel_for(0, threads, 1, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t thread = begin; thread < end; ++thread) work(thread);
  });
}

}  // namespace platform
