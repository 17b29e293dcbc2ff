#include <gtest/gtest.h>
#include <omp.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/ml/Model.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace platform {
namespace {

using testing_support::TemporaryDirectory;
using testing_support::writeTorchScriptModel;

int processThreads() {
  int count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Loading runs operators on the loading thread's own team of OpenMP threads. The team must
// not stay behind, idle, beside the team of the thread that makes the calls: once the teams
// hold more threads than the process has cores, OpenMP sleeps between operators instead of
// spinning, and every operator waits for its threads to be woken.
TEST(LoadingThreadTeamTest, LoadingLeavesNoIdleTeamBehind) {
  TemporaryDirectory folder;
  const auto path = writeTorchScriptModel(folder / "Doubling.mlmodelc", testing_support::doublingModel());
  const int before = processThreads();
  int teamSize = 0;
  int withTeam = 0;
  int afterLoad = 0;
  std::thread loader([&] {
#pragma omp parallel num_threads(4)
    {
#pragma omp single
      teamSize = omp_get_num_threads();
    }
    withTeam = processThreads();
    const auto model = Model::load(path, {.threadCount = 4});
    // A released team's threads end on their own: wait until they have, or plainly stay.
    for (int tries = 0; tries < 3000 && processThreads() > before + 1; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    afterLoad = processThreads();
  });
  loader.join();
  if (teamSize < 2) GTEST_SKIP() << "one core: OpenMP made no team";
  ASSERT_GT(withTeam, before + 1);
  EXPECT_EQ(afterLoad, before + 1) << "a team of " << withTeam - before - 1 << " threads stayed";
}

}  // namespace
}  // namespace platform
