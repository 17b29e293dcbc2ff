/*
 * Counts this process's threads and polls that count every 10 ms until it drops to a limit or time
 * runs out.
 */
#include "tests/support/ProcessThreadCount.hpp"

#include <chrono>
#include <thread>

#include "platform/core/ProcessThreads.hpp"

namespace testing_support {

int processThreadCount() {
  const auto threads = platform::threadsOfThisProcess();
  // A live process has at least one thread, so 0 means the list could not be had.
  return threads ? static_cast<int>(threads->size()) : 0;
}

int threadCountSettlingTo(int most) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int count = processThreadCount();
  while (count > most && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    count = processThreadCount();
  }
  return count;
}

}  // namespace testing_support
