// Polls a condition that another thread makes true.
#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

// Whether `done` became true within `timeout`.
template <typename Condition>
bool waitUntil(Condition done, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace testing_support
