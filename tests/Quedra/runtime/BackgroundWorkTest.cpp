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

// A job that holds the work itself may be the last to let it go: the work then ends on
// that job's own thread, which cannot wait for itself.
TEST(ThreadBackgroundWorkTest, AJobHoldingTheLastReferenceEndsTheWorkWithoutWaitingForItself) {
  auto work = makeThreadBackgroundWork();
  const std::weak_ptr<BackgroundWork> watched = work;
  Gate gate;
  work->run([&gate, keep = work] { gate.pass(); });
  gate.waitForWaiting(1);
  work.reset();
  gate.open();
  while (!watched.expired()) std::this_thread::yield();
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
