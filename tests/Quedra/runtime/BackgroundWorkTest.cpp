#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Quedra/runtime/BackgroundWork.hpp"

namespace quedra {
namespace {

// A door jobs wait at until the test opens it.
struct Gate {
  void open() {
    std::lock_guard lock(mutex);
    opened = true;
    changed.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return opened; });
  }
  void waitForWaiting(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return waiting >= count; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool opened = false;
  int waiting = 0;
};

// A job may hand work on to the work it runs on while that is being destroyed: the
// destruction waits for the job it started too.
TEST(ThreadBackgroundWorkTest, AJobStartedByAJobDuringDestructionIsWaitedFor) {
  auto work = makeThreadBackgroundWork();
  BackgroundWork& runner = *work;
  Gate gate;
  std::atomic<bool> handedOnFinished{false};
  work->run([&] {
    gate.pass();
    runner.run([&] { handedOnFinished = true; });
  });
  gate.waitForWaiting(1);
  std::thread opener([&] { gate.open(); });
  work.reset();
  opener.join();
  EXPECT_TRUE(handedOnFinished);
}

// Jobs hold engines and models; when the work is destroyed (as the application quits)
// every job has ended and let go of them, however long it still ran.
TEST(ThreadBackgroundWorkTest, DestroyingTheWorkWaitsForEveryJobAndWhatItHolds) {
  auto work = makeThreadBackgroundWork();
  Gate gate;
  std::atomic<int> finished{0};
  std::vector<std::weak_ptr<int>> held;
  for (int i = 0; i < 3; ++i) {
    auto models = std::make_shared<int>(i);
    held.push_back(models);
    work->run([&gate, &finished, models] {
      gate.pass();
      ++finished;
    });
  }
  gate.waitForWaiting(3);
  std::atomic<bool> quitting{false};
  std::thread opener([&] {
    while (!quitting) std::this_thread::yield();
    gate.open();
  });
  quitting = true;
  work.reset();
  opener.join();
  EXPECT_EQ(finished, 3);
  for (const auto& models : held) EXPECT_TRUE(models.expired());
}

}  // namespace
}  // namespace quedra
