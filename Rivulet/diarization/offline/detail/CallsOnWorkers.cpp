/*
 * Hands out indices from one atomic counter to a group of threads that includes the caller, and
 * carries the first exception back to it.
 */
#include "Rivulet/diarization/offline/detail/CallsOnWorkers.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ml/ModelCallThreads.hpp"

namespace rivulet::offline_detail {

void runOnWorkers(std::size_t count, int workers, const std::function<void(std::size_t)>& work) {
  // Three indices with eight workers give three threads, and no indices leave just the caller.
  const std::size_t threads = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(workers, 1)), 1,
                                                      std::max<std::size_t>(count, 1));
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::exception_ptr failure;
  const auto take = [&] {
    std::optional<platform::ModelCallThreadLimit> oneThread;
    if (threads > 1) oneThread.emplace(1);
    try {
      for (std::size_t i = next++; i < count; i = next++) work(i);
    } catch (...) {
      // Moving the counter to the end stops the other workers after their current index.
      next = count;
      const std::lock_guard lock(mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> others;
    others.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) others.emplace_back(take);
    // The block's end joins the other threads, so failure can then be read without the lock.
    take();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace rivulet::offline_detail
