// Bounds how many chunks of an incremental load are handed out and not yet finished by
// the consumer. A producer asks for a slot before each chunk and waits while all are
// taken; each finished chunk gives its slot to the longest-waiting producer. Once
// terminated, nobody waits again. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace susurra {

class IncrementalLoadController {
 public:
  // `maxBufferedChunks` at least 1.
  explicit IncrementalLoadController(int maxBufferedChunks) : maxBufferedChunks_(maxBufferedChunks) {}

  int maxBufferedChunks() const { return maxBufferedChunks_; }
  int activeChunks() const;
  bool isTerminated() const;

  // Takes a slot, waiting for one while all are taken. Returns at once, without a slot,
  // once terminated (also when termination ends the wait).
  void requestChunkSlot();
  // Gives a slot back and hands it to the first waiting producer. Nothing when no slot is
  // taken.
  void signalChunkConsumed();
  // Terminates and wakes every waiting producer, in arrival order.
  void resumeWaitingProducers();

 private:
  struct Waiter {
    bool resumed = false;
  };

  const int maxBufferedChunks_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  int activeChunks_ = 0;
  std::deque<std::shared_ptr<Waiter>> waitingProducers_;
  bool isTerminated_ = false;
};

}  // namespace susurra
