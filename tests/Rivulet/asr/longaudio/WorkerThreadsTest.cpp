#include <gtest/gtest.h>

#include <stop_token>

#include "Rivulet/asr/longaudio/detail/WorkerThreads.hpp"
#include "tests/support/ProcessThreadCount.hpp"
#include "tests/support/ml/OperatorTeam.hpp"

namespace rivulet::detail {
namespace {

// A worker waiting for its next task holds no team of operator threads: beside the teams of
// the windows still decoding, it would have OpenMP sleep between their operators.
TEST(WorkerThreadsTest, WorkerBetweenTasksHoldsNoOperatorTeam) {
  const int before = testing_support::processThreadCount();
  std::stop_source stop;
  WorkerThreads<int> pool(1, stop.get_token());
  const auto task = [](std::stop_token) { return testing_support::startOperatorTeam(4); };
  for (int round = 0; round < 2; ++round) {
    pool.run(0, task);
    const int teamSize = pool.next();
    if (teamSize < 2) GTEST_SKIP() << "one core: OpenMP made no team";
    // At most: a thread an earlier test left ending may have ended since `before`.
    EXPECT_LE(testing_support::threadCountSettlingTo(before + 1), before + 1)
        << "round " << round << ": the worker kept its team";
  }
}

}  // namespace
}  // namespace rivulet::detail
