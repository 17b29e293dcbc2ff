#include "Quedra/selftest/harness/Teardown.hpp"

namespace quedra::selftest {

void Teardown::run() {
  while (!cleanups_.empty()) {
    // Taken off first, so each runs once even when it adds others.
    auto cleanup = std::move(cleanups_.back());
    cleanups_.pop_back();
    try {
      cleanup();
    } catch (...) {
      // A clean-up has nothing to report; the next ones still matter.
    }
  }
}

}  // namespace quedra::selftest
