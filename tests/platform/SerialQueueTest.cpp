/*
 * Checks a queue that runs its tasks one after another on a thread of its own. Tasks enter through
 * async, which does not wait, or sync, which returns after the task has run and so serves the
 * tests as a barrier: what earlier tasks wrote can be read after it without a lock. The later
 * tests cover failing tasks and the end of the queue, including a queue destroyed by its own task.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/SerialQueue.hpp"
#include "tests/support/LogCapture.hpp"

namespace platform {
namespace {

TEST(SerialQueueTest, TasksRunOneAtATimeInQueueOrderOnTheQueuesThread) {
  SerialQueue queue("test.order");
  EXPECT_EQ(queue.label(), "test.order");
  EXPECT_FALSE(queue.isCurrent());
  std::vector<int> order;  // touched only by the queue's tasks
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::atomic<bool> onQueue{true};
  std::vector<std::thread> producers;
  for (int producer = 0; producer < 4; ++producer) {
    producers.emplace_back([&, producer] {
      for (int i = 0; i < 50; ++i) {
        // The value carries its producer in the hundreds and its position in the rest: 203 is task
        // 3 of producer 2.
        queue.async([&, value = producer * 100 + i] {
          if (++running > 1) overlapped = true;
          if (!queue.isCurrent()) onQueue = false;
          order.push_back(value);
          --running;
        });
      }
    });
  }
  for (auto& producer : producers) producer.join();
  // With the producers joined, all 200 tasks are queued, so this empty task runs behind them and
  // its return means they are done.
  queue.sync([] {});
  EXPECT_FALSE(overlapped);
  EXPECT_TRUE(onQueue);
  ASSERT_EQ(order.size(), 200u);
  // Each producer's tasks keep their order.
  std::vector<int> last(4, -1);
  for (int value : order) {
    // Producers may interleave freely, so only positions within one producer are compared.
    // Starting from -1 lets position 0 pass.
    EXPECT_GT(value % 100, last[value / 100]);
    last[value / 100] = value % 100;
  }
}

TEST(SerialQueueTest, SyncWaitsForEarlierTasksAndRethrows) {
  SerialQueue queue("test.sync");
  std::promise<void> release;
  auto released = release.get_future().share();
  bool earlierDone = false;
  queue.async([&, released] {
    released.wait();
    earlierDone = true;
  });
  std::thread opener([&] {
    // The pause gives sync time to be called while the earlier task is still blocked; an early
    // return would then read false.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release.set_value();
  });
  bool sawEarlier = false;
  queue.sync([&] { sawEarlier = earlierDone; });
  opener.join();
  EXPECT_TRUE(sawEarlier);
  EXPECT_THROW(queue.sync([] { throw std::runtime_error("no"); }), std::runtime_error);
  // Called from the queue itself, sync runs at once instead of waiting for itself.
  bool inner = false;
  queue.sync([&] { queue.sync([&] { inner = queue.isCurrent(); }); });
  EXPECT_TRUE(inner);
}

TEST(SerialQueueTest, AFailingAsyncTaskIsLoggedAndTheQueueGoesOn) {
  testing_support::LogCapture log;
  SerialQueue queue("test.failure");
  queue.async([] { throw std::runtime_error("broken task"); });
  bool ran = false;
  // Runs behind the failing task, so its return also means that the failure has been logged.
  queue.sync([&] { ran = true; });
  EXPECT_TRUE(ran);
  const auto messages = log.messages("queue");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("broken task"), std::string::npos);
}

TEST(SerialQueueTest, DestructionRunsWhatIsQueuedEvenFromTheQueuesOwnTask) {
  std::atomic<int> ran{0};
  {
    SerialQueue queue("test.drain");
    // Leaving the scope destroys the queue while tasks may still be waiting; the destructor has to
    // run them before it returns, as they refer to ran.
    for (int i = 0; i < 20; ++i) queue.async([&] { ++ran; });
  }
  EXPECT_EQ(ran, 20);

  // A queue whose last owner lets go inside one of its tasks finishes the rest alone.
  auto owned = std::make_shared<SerialQueue>("test.self");
  // The shared pointer moves into the first task, so the test needs this plain pointer to queue
  // the second one.
  SerialQueue* queue = owned.get();
  std::promise<void> gate;
  std::promise<void> lastTask;
  // The task holds the last owner and waits at the gate until the second task is queued. Without
  // the gate it could destroy the queue while the test still calls async on it.
  queue->async([opened = gate.get_future().share(), owner = std::move(owned)]() mutable {
    opened.wait();
    owner.reset();
  });
  queue->async([&] { lastTask.set_value(); });
  gate.set_value();
  EXPECT_EQ(lastTask.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
}  // namespace platform
