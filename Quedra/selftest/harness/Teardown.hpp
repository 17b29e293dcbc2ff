// The clean-ups of one self-test run: windows to close, files to delete, settings to put
// back. They run once, newest first, at the end of the run whether it passed or failed.
// Main thread only.
#pragma once

#include <functional>
#include <vector>

namespace quedra::selftest {

class Teardown {
 public:
  Teardown() = default;
  Teardown(const Teardown&) = delete;
  Teardown& operator=(const Teardown&) = delete;
  // Runs what is still queued.
  ~Teardown() { run(); }

  void add(std::function<void()> cleanup) { cleanups_.push_back(std::move(cleanup)); }
  // Runs every clean-up, last added first; one added while running runs before the older
  // ones. A clean-up that throws is skipped over: the others still run.
  void run();
  bool empty() const { return cleanups_.empty(); }

 private:
  std::vector<std::function<void()>> cleanups_;
};

}  // namespace quedra::selftest
