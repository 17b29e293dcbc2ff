#include "Susurra/main/BatchRunner.hpp"

#include <algorithm>
#include <thread>

namespace susurra::BatchRunner {

std::size_t batchSize(std::int64_t workers, std::size_t inputCount) {
  if (workers == 0) return std::max<std::size_t>(inputCount, 1);
  if (workers < 0) return 1;
  return static_cast<std::size_t>(workers);
}

std::vector<TranscriptionOutcome> run(std::size_t count, std::int64_t workers,
                                      const std::function<TranscriptionOutcome(std::size_t)>& job) {
  std::vector<TranscriptionOutcome> outcomes(count);
  const std::size_t size = batchSize(workers, count);
  for (std::size_t first = 0; first < count; first += size) {
    const std::size_t last = std::min(count, first + size);
    std::vector<std::jthread> threads;
    threads.reserve(last - first);
    for (std::size_t index = first; index < last; ++index) {
      // Each thread writes only its own slot, so the outcomes need no lock.
      threads.emplace_back([&outcomes, &job, index] {
        try {
          outcomes[index] = job(index);
        } catch (...) {
          outcomes[index] = std::current_exception();
        }
      });
    }
  }  // the batch's threads join here, before the next batch starts
  return outcomes;
}

}  // namespace susurra::BatchRunner
