/*
 * Checks how often `retry` runs its operation, how long it pauses in between and which error comes
 * out. The fixture replaces the process's sleeper with one that notes durations, so those tests
 * take no real time, and `run` plays a list of errors against the loop. The last test waits for
 * real, to show that a stop cuts a pause short.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/CancellationError.hpp"
#include "platform/net/RetryAfterHint.hpp"
#include "platform/net/RetryLoop.hpp"

namespace platform {
namespace {

// Records the pauses instead of waiting them, for the life of the fixture.
class RetryLoopTest : public ::testing::Test {
 protected:
  RetryLoopTest() {
    previous_ = setRetrySleeper([this](std::chrono::nanoseconds duration, std::stop_token stop) {
      if (stop.stop_requested()) throw CancellationError();
      pauses.push_back(std::chrono::duration<double>(duration).count());
    });
  }
  // The installed sleeper captures this fixture, so it must not outlive it.
  ~RetryLoopTest() override { setRetrySleeper(std::move(previous_)); }

  // Attempt n throws errors[n-1], or succeeds past the list; returns the attempts made.
  int run(const std::vector<std::exception_ptr>& errors, int maxAttempts) {
    RetryOptions options;
    options.maxAttempts = maxAttempts;
    options.minBackoff = 1.0;
    options.isRetryable = [](const std::exception_ptr& error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::runtime_error&) {
        return true;
      } catch (...) {
        return false;
      }
    };
    options.onRetry = [this](const RetryNotice& notice) { notices.push_back(notice); };
    int attempts = 0;
    retry(options, [&](int n) {
      // Attempts are numbered from 1 without gaps.
      EXPECT_EQ(n, ++attempts);
      if (n <= static_cast<int>(errors.size())) std::rethrow_exception(errors[n - 1]);
    });
    return attempts;
  }

  std::vector<double> pauses;
  std::vector<RetryNotice> notices;

 private:
  RetrySleeper previous_;
};

std::exception_ptr transient() { return std::make_exception_ptr(std::runtime_error("flaky")); }
// Wraps a retryable error together with the delay a server asked for.
std::exception_ptr hinted(double seconds) {
  return std::make_exception_ptr(RetryAfterHint(transient(), seconds));
}

// A hint's message is its underlying error's, so only the type tells them apart.
bool isHint(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const RetryAfterHint&) {
    return true;
  } catch (...) {
    return false;
  }
}

TEST_F(RetryLoopTest, PausesDoubleAndTheLastErrorIsRaisedUnwrapped) {
  EXPECT_EQ(run({transient(), transient()}, 4), 3);
  EXPECT_EQ(pauses, (std::vector<double>{1.0, 2.0}));
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1].attempt, 2);
  EXPECT_FALSE(notices[1].serverDelayed);

  pauses.clear();
  try {
    // The hinted error falls on the third and last attempt, so it is the one raised.
    run({transient(), transient(), hinted(1)}, 3);
    ADD_FAILURE() << "expected the third attempt's error";
  } catch (...) {
    EXPECT_FALSE(isHint(std::current_exception())) << "callers never see the hint";
  }
  EXPECT_EQ(pauses, (std::vector<double>{1.0, 2.0})) << "no pause after the last attempt";
  EXPECT_THROW(run({std::make_exception_ptr(std::logic_error("fatal"))}, 4), std::logic_error);
  // Still the two pauses of the run before, as this one added none.
  EXPECT_EQ(pauses.size(), 2u) << "a failure that is not retryable is raised at once";
}

TEST_F(RetryLoopTest, AServerDelayLengthensAPauseUpToItsCap) {
  const struct {
    double serverDelay;
    double pause;
    bool serverDelayed;
  } cases[] = {{45, 30.0, true}, {5, 5.0, true}, {0.5, 1.0, false}};
  // The loop's own first pause is 1 s. A server delay of 5 s replaces it, 45 s is cut to the 30 s
  // cap, and 0.5 s is shorter than the backoff, so it neither changes the pause nor counts as
  // server delayed.
  for (const auto& row : cases) {
    pauses.clear();
    notices.clear();
    EXPECT_EQ(run({hinted(row.serverDelay)}, 2), 2);
    EXPECT_EQ(pauses, (std::vector<double>{row.pause})) << row.serverDelay;
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].serverDelayed, row.serverDelayed) << row.serverDelay;
    EXPECT_FALSE(isHint(notices[0].error)) << "the notice names the underlying error";
  }
}

TEST(RetryLoopRealSleepTest, CancellationDuringAPauseEndsTheLoop) {
  // An empty sleeper selects the real wait.
  const RetrySleeper previous = setRetrySleeper({});
  std::stop_source stop;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  RetryOptions options;
  options.maxAttempts = 4;
  options.minBackoff = 10.0;
  options.isRetryable = [](const std::exception_ptr&) { return true; };
  int attempts = 0;
  EXPECT_THROW(retry(
                   options,
                   [&](int) {
                     ++attempts;
                     throw std::runtime_error("flaky");
                   },
                   stop.get_token()),
               CancellationError);
  // Joined before the checks because the thread uses the local stop source.
  canceller.join();
  setRetrySleeper(previous);
  EXPECT_EQ(attempts, 1);
  // Well below the 10 s backoff, so finishing in time means the pause was interrupted.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
}  // namespace platform
