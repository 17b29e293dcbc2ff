#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Rivulet/diarization/offline/detail/CallsOnWorkers.hpp"
#include "platform/ml/ModelCallThreads.hpp"

namespace rivulet::offline_detail {
namespace {

TEST(CallsOnWorkers, RunsEveryIndexOnceSideBySideOnOneOperatorThreadEach) {
  struct Case {
    int workers;
    std::size_t count;
    int limitInside;  // the operator thread limit the work's model calls see
  };
  // One worker is the caller: its own limit holds.
  for (const Case test : {Case{1, 5, 3}, Case{3, 3, 1}, Case{4, 9, 1}, Case{3, 0, 1}}) {
    SCOPED_TRACE(test.workers);
    const platform::ModelCallThreadLimit callers(3);
    std::vector<std::atomic<int>> runs(test.count);
    std::vector<int> limits;
    std::mutex mutex;
    // With as many indices as workers, every index waits for the others: they must run at once.
    std::latch together(
        test.workers > 1 && test.count == static_cast<std::size_t>(test.workers) ? test.workers : 0);
    runOnWorkers(test.count, test.workers, [&](std::size_t i) {
      ++runs[i];
      {
        const std::lock_guard lock(mutex);
        limits.push_back(platform::ModelCallThreadLimit::current());
      }
      if (test.count == static_cast<std::size_t>(test.workers)) together.arrive_and_wait();
    });
    for (const auto& count : runs) EXPECT_EQ(count, 1);
    for (const int limit : limits) EXPECT_EQ(limit, test.limitInside);
    EXPECT_EQ(platform::ModelCallThreadLimit::current(), 3);
  }
}

TEST(CallsOnWorkers, AFailureStopsHandingOutIndicesAndReachesTheCaller) {
  for (const int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    std::vector<std::atomic<int>> runs(50);
    try {
      runOnWorkers(runs.size(), workers, [&](std::size_t i) {
        ++runs[i];
        if (i == 2) throw std::runtime_error("window 2 failed");
      });
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "window 2 failed");
    }
    int ran = 0;
    for (const auto& count : runs) {
      EXPECT_LE(count, 1);
      ran += count;
    }
    // Alone, nothing after the failing index runs.
    if (workers == 1) {
      EXPECT_EQ(ran, 3);
    }
  }
}

}  // namespace
}  // namespace rivulet::offline_detail
