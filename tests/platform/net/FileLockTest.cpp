#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/core/CancellationError.hpp"
#include "platform/net/FileLock.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Whether another open file description could take the lock of `path` right now.
bool isFree(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// A child process that holds the lock of `path` with flock until it is killed. Returns once
// the child holds it.
pid_t holdInChild(const fs::path& path) {
  int ready[2];
  EXPECT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    const char held = 'h';
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char held = 0;
  EXPECT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  return child;
}

TEST(FileLockTest, AnotherProcessesHoldIsWaitedForAndAKilledHolderReleasesIt) {
  testing_support::TemporaryDirectory folder;
  const fs::path path = folder.path() / ".install.lock";
  const pid_t holder = holdInChild(path);
  std::atomic<bool> locked{false};
  std::thread waiter([&] {
    const FileLock lock(path);
    locked = true;
    EXPECT_FALSE(isFree(path)) << "held while the scope lasts";
  });
  ::kill(holder, SIGKILL);  // as kill -9 of an install in the middle of its work
  int status = 0;
  ::waitpid(holder, &status, 0);
  waiter.join();
  EXPECT_TRUE(locked);
  EXPECT_FALSE(fs::exists(path)) << "the holder removes the file as it lets go";
}

TEST(FileLockTest, TwoScopesOfOneProcessTakeTurnsAndAStopEndsAWait) {
  testing_support::TemporaryDirectory folder;
  const fs::path path = folder.path() / "lock";
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        const FileLock lock(path);
        most = std::max(most.load(), ++inside);
        --inside;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_FALSE(fs::exists(path));

  // Held elsewhere for good: only the stop ends the wait, and the wait leaves the file as it was.
  const pid_t holder = holdInChild(path);
  std::stop_source stop;
  std::thread stopper([&] { stop.request_stop(); });
  EXPECT_THROW(FileLock(path, stop.get_token()), CancellationError);
  stopper.join();
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(isFree(path));
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
}

}  // namespace
}  // namespace platform
