// What the hub tests share: a loopback hub the registry points at, a scratch models folder,
// instant retry pauses (recorded), captured logs, a clean offline switch and token, and a stand-in
// converter that converts nothing.
// Thread-safe where the hub calls back into it (the retry sleeper); otherwise used from the
// test's own thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/http/HubTestServer.hpp"

namespace rivulet {

// Readable test failures for progress reports.
void PrintTo(const DownloadPhase& phase, std::ostream* out);
void PrintTo(const DownloadProgress& progress, std::ostream* out);

}  // namespace rivulet

namespace rivulet::testing {

class HubTestEnvironment {
 public:
  HubTestEnvironment();
  ~HubTestEnvironment();

  testing_support::HubTestServer hub;
  testing_support::TemporaryDirectory folder;
  testing_support::ScopedEnvironment environment;
  testing_support::LogCapture logs;

  // Retry pauses asked for so far, in seconds.
  std::vector<double> pauses() const;
  // Log messages of the "DownloadUtils" category containing `text`.
  std::vector<std::string> downloadLogsContaining(const std::string& text) const;

 private:
  // The retry sleeper records from whichever thread is retrying.
  mutable platform::Mutex mutex_;
  std::vector<double> pauses_ QUEDRA_GUARDED_BY(mutex_);
  RetryPolicy::Sleeper previousSleeper_;
};

// The DownloadError `run` throws; when it throws none, the test fails and this is an
// invalid-response error.
DownloadError thrownDownloadError(const std::function<void()>& run);

// `size` bytes of capital letters in a pattern that `seed` shifts: files a test tells apart.
std::string patternBytes(std::size_t size, char seed);

// Offline for the lifetime of the guard.
class OfflineGuard {
 public:
  OfflineGuard();
  ~OfflineGuard();
};

}  // namespace rivulet::testing
