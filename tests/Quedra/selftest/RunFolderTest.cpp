// The self-test's run folder: made with its lock held, gone when the run ends, and the
// folders of runs that are over (a killed run's among them) removed by the next one, while
// a run still going keeps its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "Quedra/selftest/harness/RunFolder.hpp"
#include "tests/Quedra/support/ChildProcess.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra::selftest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class RunFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { environment.set("TMPDIR", temporary.path().string()); }
  void TearDown() override { RunFolder::remove(); }

  // A folder as a run leaves it, with a lock file nobody holds.
  fs::path leftover(const std::string& name, bool withLock = true) {
    const auto folder = temporary / name;
    fs::create_directories(folder / "settings");
    std::ofstream(folder / "settings" / "defaults.json") << "{}";
    if (withLock) std::ofstream(folder / RunFolder::kLockName) << "";
    return folder;
  }

  // Whether a lock on the folder's lock file can be had now (its run is over).
  static bool lockIsFree(const fs::path& folder) {
    const int descriptor = ::open((folder / RunFolder::kLockName).c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool free = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    ::close(descriptor);
    return free;
  }

  // The command name of process `pid`.
  static std::string commandOf(pid_t pid) {
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    return name;
  }

  testing_support::TemporaryDirectory temporary;
  testing_support::ScopedEnvironment environment;
};

TEST_F(RunFolderTest, TheRunsFolderIsLockedWhileItRunsAndGoesWithIt) {
  const auto folder = RunFolder::path();
  EXPECT_EQ(folder.parent_path(), temporary.path());
  EXPECT_EQ(folder.filename().string().rfind(RunFolder::kPrefix, 0), 0u);
  EXPECT_EQ(RunFolder::path(), folder) << "one folder per run";
  const auto file = RunFolder::fresh("quedra-smoke-", ".wav");
  EXPECT_EQ(file.parent_path(), folder);
  EXPECT_EQ(file.extension(), ".wav");
  EXPECT_NE(RunFolder::fresh("quedra-smoke-", ".wav"), file);
  EXPECT_FALSE(lockIsFree(folder));

  RunFolder::removeLeftovers(temporary.path());
  EXPECT_TRUE(fs::exists(folder)) << "a run still going keeps its folder";
  RunFolder::remove();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_NE(RunFolder::path(), folder) << "the next use makes a new one";
}

TEST_F(RunFolderTest, LeftoversOfRunsThatAreOverGoOthersStay) {
  const auto stale = leftover(std::string(RunFolder::kPrefix) + "stale");
  const auto noLock = leftover(std::string(RunFolder::kPrefix) + "no-lock", false);
  const auto making = leftover(std::string(RunFolder::kPrefix) + "new.making");
  const auto other = leftover("quedra-smoke-someone-else");
  RunFolder::removeLeftovers(temporary.path());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(noLock)) << "without its lock file nobody can tell whose it is";
  EXPECT_TRUE(fs::exists(making)) << "a folder in the making is not a leftover";
  EXPECT_TRUE(fs::exists(other)) << "other names are not the self-test's run folders";
}

// A run killed with SIGKILL gets no chance to clean up; its lock goes with the process.
TEST_F(RunFolderTest, AKilledRunsFolderIsRemovedOnceItIsGone) {
  const auto folder = leftover(std::string(RunFolder::kPrefix) + "killed");
  // One process that takes the lock and then sleeps, as a run holds it.
  testing::ChildProcess run(
      "/bin/sh",
      {"-c", "exec 9>\"$0\" && flock 9 && exec sleep 600", (folder / RunFolder::kLockName).string()}, {},
      temporary.path());
  // The `flock` the shell runs holds the lock too until it exits: once the shell has become
  // `sleep`, the lock is that process's alone.
  ASSERT_TRUE(testing::eventually([&] { return commandOf(run.pid()) == "sleep"; }, 60s));
  ASSERT_FALSE(lockIsFree(folder));
  RunFolder::removeLeftovers(temporary.path());
  EXPECT_TRUE(fs::exists(folder));
  run.signal(SIGKILL);
  ASSERT_TRUE(run.wait(60s).has_value());
  RunFolder::removeLeftovers(temporary.path());
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace quedra::selftest
