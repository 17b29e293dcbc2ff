#include <gtest/gtest.h>
#include <omp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ProcessorCores.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "platform/ml/RaisedPriority.hpp"

namespace platform {
namespace {

constexpr int kRaised = -3;

int nicenessOf(pid_t thread) { return getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }

// The niceness of every thread of a team as model calls on this thread would take it.
std::vector<int> teamNiceness() {
  std::vector<int> niceness(static_cast<std::size_t>(physicalCores()));
#pragma omp parallel num_threads(physicalCores())
  niceness[static_cast<std::size_t>(omp_get_thread_num())] = nicenessOf(gettid());
  return niceness;
}

// The threads of this process at `niceness`.
int threadsAt(int niceness) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    const std::string name = entry.path().filename().string();
    pid_t thread = 0;
    std::from_chars(name.data(), name.data() + name.size(), thread);
    if (nicenessOf(thread) == niceness) ++count;
  }
  return count;
}

// Whether this process may set a niceness below its own (a privilege or RLIMIT_NICE).
bool mayRaise() {
  bool allowed = false;
  std::thread([&] { allowed = RaisedPriority::raiseBySetpriority(gettid(), nicenessOf(0) - 1); }).join();
  return allowed;
}

TEST(RaisedPriorityTest, RaisesTheCallerItsOperatorThreadsAndItsThreadsThenPutsThemBack) {
  if (!mayRaise()) GTEST_SKIP() << "this process may not raise a thread's priority";
  // On a thread of its own, with a team made at normal priority before.
  std::thread([] {
    const int normal = nicenessOf(0);
    const std::vector<int> before = teamNiceness();
    ASSERT_EQ(before, std::vector<int>(before.size(), normal));
    {
      const RaisedPriority raised(kRaised);
      ASSERT_TRUE(raised.raised());
      EXPECT_EQ(teamNiceness(), std::vector<int>(before.size(), kRaised));
      int started = 0;
      std::thread([&] { started = nicenessOf(0); }).join();
      EXPECT_EQ(started, kRaised);
      EXPECT_TRUE(runsAboveNormalPriority());
      // Its calls take every core, however busy the machine.
      EXPECT_EQ(freeCores(), physicalCores());
    }
    EXPECT_EQ(teamNiceness(), std::vector<int>(before.size(), normal));
    EXPECT_EQ(threadsAt(kRaised), 0);
    EXPECT_FALSE(runsAboveNormalPriority());
  }).join();
}

TEST(RaisedPriorityTest, AnyRefusalLeavesEveryThreadAtNormalPriority) {
  // The caller refused: nothing else is asked.
  std::thread([] {
    std::vector<pid_t> asked;
    {
      const RaisedPriority refused(kRaised, [&](pid_t thread, int) {
        asked.push_back(thread);
        return false;
      });
      EXPECT_FALSE(refused.raised());
      EXPECT_FALSE(runsAboveNormalPriority());
    }
    EXPECT_EQ(asked, std::vector<pid_t>{gettid()});
  }).join();

  if (!mayRaise() || physicalCores() < 2) GTEST_SKIP() << "needs a team and the right to raise its threads";
  // One operator thread refused after the caller and perhaps others were raised: every
  // raised thread goes back.
  std::thread([] {
    const int normal = nicenessOf(0);
    (void)teamNiceness();  // a team at normal priority, to be raised
    std::mutex mutex;
    std::set<pid_t> asked;
    const RaisedPriority partly(kRaised, [&](pid_t thread, int niceness) {
      const std::lock_guard lock(mutex);
      asked.insert(thread);
      return asked.size() == 2 ? false : RaisedPriority::raiseBySetpriority(thread, niceness);
    });
    EXPECT_FALSE(partly.raised());
    EXPECT_EQ(static_cast<int>(asked.size()), physicalCores());
    EXPECT_EQ(nicenessOf(0), normal);
    EXPECT_EQ(threadsAt(kRaised), 0);
  }).join();
}

}  // namespace
}  // namespace platform
