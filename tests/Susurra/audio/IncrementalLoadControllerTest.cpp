/*
 * Real threads compete here for the single slot of an IncrementalLoadController. requestChunkSlot
 * blocks while the slot is taken, signalChunkConsumed frees it for the longest waiter, and
 * resumeWaitingProducers ends the waiting for good.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Susurra/audio/IncrementalLoadController.hpp"
#include "tests/support/pulse/WaitUntil.hpp"

namespace susurra {
namespace {

using namespace std::chrono_literals;

TEST(IncrementalLoadControllerTest, AFreedSlotGoesToTheLongestWaitingProducer) {
  IncrementalLoadController controller(1);
  controller.requestChunkSlot();
  EXPECT_EQ(controller.activeChunks(), 1);

  std::vector<int> order;
  std::mutex mutex;
  std::atomic<int> waiting{0};
  auto producer = [&](int id) {
    // Counted before the blocking call, so the counter shows only that a thread is about to wait;
    // the sleeps below give it time to get there.
    ++waiting;
    controller.requestChunkSlot();
    std::lock_guard lock(mutex);
    order.push_back(id);
  };
  std::thread first(producer, 1);
  ASSERT_TRUE(testing_support::waitUntil([&] { return waiting == 1; }));
  std::this_thread::sleep_for(50ms);  // let it reach the wait before the second arrives
  std::thread second(producer, 2);
  ASSERT_TRUE(testing_support::waitUntil([&] { return waiting == 2; }));
  std::this_thread::sleep_for(50ms);
  {
    // The lock is confined to this block, because a producer needs the mutex to record its id once
    // it has a slot.
    std::lock_guard lock(mutex);
    EXPECT_TRUE(order.empty()) << "a producer passed while every slot was taken";
  }
  controller.signalChunkConsumed();
  first.join();
  // The freed slot went straight to the first producer: 1 − 1 + 1 = 1.
  EXPECT_EQ(controller.activeChunks(), 1);
  controller.signalChunkConsumed();
  second.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  controller.signalChunkConsumed();
  controller.signalChunkConsumed();  // nothing taken: stays at 0
  EXPECT_EQ(controller.activeChunks(), 0);
}

TEST(IncrementalLoadControllerTest, TerminationWakesWaitersAndEndsEveryWait) {
  IncrementalLoadController controller(1);
  controller.requestChunkSlot();
  std::atomic<bool> woken{false};
  std::thread waiter([&] {
    controller.requestChunkSlot();
    woken = true;
  });
  std::this_thread::sleep_for(50ms);
  // The only slot is taken and nobody has signalled, so the waiter must still be blocked.
  EXPECT_FALSE(woken);
  controller.resumeWaitingProducers();
  waiter.join();
  EXPECT_TRUE(controller.isTerminated());
  EXPECT_EQ(controller.activeChunks(), 1);  // the woken producer took no slot
  controller.requestChunkSlot();            // returns at once, without a slot
  EXPECT_EQ(controller.activeChunks(), 1);
}

}  // namespace
}  // namespace susurra
