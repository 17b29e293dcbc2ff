#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "Rivulet/diarization/offline/detail/CallQueue.hpp"
#include "platform/ml/ModelCallThreads.hpp"

namespace rivulet::offline_detail {
namespace {

TEST(CallQueue, WorksRunSideBySideOnOneOperatorThreadEachAsTheWorkersGrow) {
  std::atomic<int> workers{1};
  std::mutex mutex;
  std::vector<int> limits;
  CallQueue queue([&] { return workers.load(); });
  // Alone, a work keeps the limit of the thread that made the queue (none here).
  queue.push([&] {
    const std::lock_guard lock(mutex);
    limits.push_back(platform::ModelCallThreadLimit::current());
  });
  queue.waitFor(0, 1);
  // Three works that wait for each other end only if three workers run them at once.
  workers = 3;
  std::latch together(3);
  for (int i = 0; i < 3; ++i)
    queue.push([&] {
      together.arrive_and_wait();
      const std::lock_guard lock(mutex);
      limits.push_back(platform::ModelCallThreadLimit::current());
    });
  queue.waitFor(1, 4);
  EXPECT_EQ(limits, (std::vector<int>{0, 1, 1, 1}));
}

// The other stage ends while works wait and nothing more is pushed: the worker that ends its
// work starts the ones the limit now allows.
TEST(CallQueue, WorkersGrowWithoutAPushWhenAWorkEnds) {
  std::atomic<int> workers{1};
  std::promise<void> releaseFirst, releaseSecond;
  const std::shared_future<void> first = releaseFirst.get_future().share();
  const std::shared_future<void> second = releaseSecond.get_future().share();
  std::atomic<bool> thirdRan{false};
  CallQueue queue([&] { return workers.load(); });
  queue.push([first] { first.wait(); });
  queue.push([second] { second.wait(); });
  queue.push([&] { thirdRan = true; });
  workers = 2;
  releaseFirst.set_value();
  queue.waitFor(2, 3);  // would never end with one worker held by the second work
  EXPECT_TRUE(thirdRan);
  releaseSecond.set_value();
  queue.waitFor(0, 3);
}

TEST(CallQueue, OneWorkerRunsTheWorksInOrderUnderTheCallersLimit) {
  const platform::ModelCallThreadLimit callers(2);
  std::vector<std::pair<int, int>> runs;  // one worker: no lock needed
  CallQueue queue([] { return 1; });
  for (int i = 0; i < 4; ++i)
    queue.push([&, i] { runs.emplace_back(i, platform::ModelCallThreadLimit::current()); });
  queue.waitFor(0, 4);
  EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}, {3, 2}}));
}

TEST(CallQueue, AWaitEndsWithItsOwnWorksWhileAnEarlierOneStillRuns) {
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> laterRan{false};
  CallQueue queue([] { return 2; });
  queue.push([released] { released.wait(); });
  queue.push([&] { laterRan = true; });
  queue.waitFor(1, 2);  // would never end if it waited for the first
  EXPECT_TRUE(laterRan);
  release.set_value();
  queue.waitFor(0, 2);
}

TEST(CallQueue, AFailureReachesTheWaitAndNoLaterWorkStarts) {
  std::atomic<int> ran{0};
  CallQueue queue([] { return 1; });
  queue.push([&] { ++ran; });
  queue.push([] { throw std::runtime_error("model failed"); });
  queue.push([&] { ++ran; });
  try {
    queue.waitFor(0, 3);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "model failed");
  }
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace rivulet::offline_detail
