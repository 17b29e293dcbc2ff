#include <gtest/gtest.h>
#include <omp.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "platform/ml/Model.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "platform/ml/detail/OperatorTeam.hpp"
#include "tests/support/ProcessThreadCount.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/OperatorTeam.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace platform {
namespace {

using testing_support::processThreadCount;
using testing_support::TemporaryDirectory;
using testing_support::threadCountSettlingTo;
using testing_support::writeTorchScriptModel;

// A thread that ran operators on a team of its own must not keep the team, idle, beside the
// teams of the threads that make the calls: once the teams hold more threads than the
// process has cores, OpenMP sleeps between operators instead of spinning, and every
// operator waits for its threads to be woken.
struct TeamCase {
  const char* name;
  std::function<void(const std::filesystem::path& model)> finish;  // run on the thread with a team
};

class IdleThreadTeamTest : public testing::TestWithParam<TeamCase> {};

TEST_P(IdleThreadTeamTest, LeavesNoTeamBehind) {
  TemporaryDirectory folder;
  const auto path = writeTorchScriptModel(folder / "Doubling.mlmodelc", testing_support::doublingModel());
  const int before = processThreadCount();
  int teamSize = 0;
  int withTeam = 0;
  int after = 0;
  std::thread worker([&] {
    teamSize = testing_support::startOperatorTeam(4);
    withTeam = processThreadCount();
    GetParam().finish(path);
    after = threadCountSettlingTo(before + 1);  // a released team's threads end on their own
  });
  worker.join();
  if (teamSize < 2) GTEST_SKIP() << "one core: OpenMP made no team";
  ASSERT_GT(withTeam, before + 1);
  // At most: a thread an earlier test left ending may have ended since `before`.
  EXPECT_LE(after, before + 1) << "a team of " << withTeam - before - 1 << " threads stayed";
}

INSTANTIATE_TEST_SUITE_P(
    Finishing, IdleThreadTeamTest,
    testing::Values(
        TeamCase{"LoadingAModel",
                 [](const std::filesystem::path& model) { Model::load(model, {.threadCount = 4}); }},
        TeamCase{"ReleasingOperatorThreads", [](const std::filesystem::path&) { releaseOperatorThreads(); }}),
    [](const testing::TestParamInfo<TeamCase>& info) { return std::string(info.param.name); });

// A released thread's next call starts its team again.
TEST(IdleThreadTeamTest, ReleasedThreadGetsATeamAgain) {
  int firstTeam = 0;
  int nextTeam = 0;
  std::thread worker([&] {
    firstTeam = testing_support::startOperatorTeam(4);
    releaseOperatorThreads();
    nextTeam = testing_support::startOperatorTeam(2);
    releaseOperatorThreads();
  });
  worker.join();
  if (firstTeam < 2) GTEST_SKIP() << "one core: OpenMP made no team";
  EXPECT_EQ(nextTeam, 2);
}

// Placing a team moves its threads but leaves none bound: each may still run on every core
// its master may, and no core beyond them.
TEST(OperatorTeamPlacementTest, LeavesEveryThreadFreeOnItsMastersCores) {
  cpu_set_t all;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof all, &all), 0);
  cpu_set_t first;
  CPU_ZERO(&first);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &first);
      break;
    }
  }
  for (const cpu_set_t* mask : {&all, &first}) {
    std::vector<bool> same;
    std::thread master([&] {
      ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof *mask, mask), 0);
      omp_set_num_threads(4);
      detail::placeOperatorTeam(4);
#pragma omp parallel num_threads(4)
      {
        cpu_set_t own;
        const bool read = pthread_getaffinity_np(pthread_self(), sizeof own, &own) == 0;
#pragma omp critical
        same.push_back(read && CPU_EQUAL(&own, mask));
      }
      detail::releaseOperatorTeam();
    });
    master.join();
    EXPECT_EQ(same, std::vector<bool>(same.size(), true)) << CPU_COUNT(mask) << " cores";
  }
}

// A thread holding its core beside the calls of others: teams placed meanwhile learn the
// processor it runs on; a thread's own hold is not in its way, and a hold ended counts no more.
TEST(CoreHeldBesideTest, TeamsLearnWhereAHoldingThreadRuns) {
  cpu_set_t all;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof all, &all), 0);
  int last = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) last = cpu;
  }
  std::promise<pid_t> started;
  std::promise<void> finish;
  std::thread holder([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(last, &one);
    // Bound to one core the thread moves there at once.
    EXPECT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    started.set_value(gettid());
    finish.get_future().wait();
  });
  const pid_t holding = started.get_future().get();
  {
    const CoreHeldBeside held(holding);
    const CoreHeldBeside own(gettid());
    EXPECT_EQ(detail::processorsHeldBeside(), std::vector<int>{last});
  }
  EXPECT_EQ(detail::processorsHeldBeside(), std::vector<int>{});
  finish.set_value();
  holder.join();
}

}  // namespace
}  // namespace platform
