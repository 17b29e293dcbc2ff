/*
 * Counts taken slots under one mutex and keeps waiting producers in a queue, each with its own
 * flag. A returned slot passes straight to the front of the queue, and termination empties the
 * queue and lets everyone go.
 */
#include "Susurra/audio/IncrementalLoadController.hpp"

namespace susurra {

int IncrementalLoadController::activeChunks() const {
  std::lock_guard lock(mutex_);
  return activeChunks_;
}

bool IncrementalLoadController::isTerminated() const {
  std::lock_guard lock(mutex_);
  return isTerminated_;
}

void IncrementalLoadController::requestChunkSlot() {
  std::unique_lock lock(mutex_);
  if (isTerminated_) return;
  if (activeChunks_ < maxBufferedChunks_) {
    ++activeChunks_;
    return;
  }
  auto waiter = std::make_shared<Waiter>();
  waitingProducers_.push_back(waiter);
  wake_.wait(lock, [&] { return waiter->resumed; });
  // The slot was counted for this producer when it was handed over.
}

void IncrementalLoadController::signalChunkConsumed() {
  {
    std::lock_guard lock(mutex_);
    if (activeChunks_ == 0) return;
    --activeChunks_;
    if (waitingProducers_.empty() || activeChunks_ >= maxBufferedChunks_) return;
    waitingProducers_.front()->resumed = true;
    waitingProducers_.pop_front();
    // The slot is counted again before the lock drops: with a bound of 2 the count goes 2, 1, 2,
    // so a newcomer cannot overtake the waiter.
    if (!isTerminated_) ++activeChunks_;
  }
  // Waiters share one condition variable, so notify_one could wake a producer whose flag is still
  // false.
  wake_.notify_all();
}

void IncrementalLoadController::resumeWaitingProducers() {
  {
    std::lock_guard lock(mutex_);
    isTerminated_ = true;
    for (const auto& waiter : waitingProducers_) waiter->resumed = true;
    waitingProducers_.clear();
  }
  wake_.notify_all();
}

}  // namespace susurra
