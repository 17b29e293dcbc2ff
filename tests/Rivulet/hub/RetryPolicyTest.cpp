/*
 * Pins the retry loop of RetryPolicy: how long it pauses, which errors it tries again and how a
 * cancellation gets through. Attempts are lambdas that rethrow prepared exception pointers, and
 * the test environment records the pauses asked for, so a schedule is compared as a list of
 * seconds. The last test puts the real wait back in order to interrupt it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "platform/net/HttpError.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

namespace rivulet {
namespace {

using platform::HttpError;

// The logger's name is the key by which retryLines and the capture of the environment find the
// retry messages.
const AppLogger& testLogger() {
  static const AppLogger logger("RetryTest");
  return logger;
}

class RetryPolicyTest : public ::testing::Test {
 protected:
  // Runs withRetry where attempt n throws errors[n-1] (or succeeds past the list).
  int runFailing(const std::vector<std::exception_ptr>& errors, int maxAttempts, double minBackoff = 1.0) {
    int attempts = 0;
    RetryPolicy::withRetry("file.bin", maxAttempts, minBackoff, testLogger(), [&](int n) {
      // Attempt numbers start at 1; comparing with a local count catches a number that is skipped
      // or repeated.
      EXPECT_EQ(n, ++attempts);
      if (n <= static_cast<int>(errors.size())) std::rethrow_exception(errors[n - 1]);
      return n;
    });
    // Reached only when an attempt succeeds. Otherwise the exception leaves withRetry and
    // runFailing and lands in the test.
    return attempts;
  }
  std::vector<std::string> retryLines() const { return env.logs.messages("RetryTest"); }

  testing::HubTestEnvironment env;
};

std::exception_ptr transient() { return std::make_exception_ptr(HttpError(HttpError::Code::timedOut, "u")); }
// Pairs a rate-limit error with the delay the server asked for. The delay serves to compute the
// pause; a caller that runs out of attempts receives the inner DownloadError.
std::exception_ptr hinted(double seconds) {
  return std::make_exception_ptr(RetryPolicy::RetryAfterHint(
      std::make_exception_ptr(DownloadError::rateLimited(429, "slow down")), seconds));
}

TEST_F(RetryPolicyTest, PausesDoubleFromTheMinimumBackoffAndTheLastErrorIsRaised) {
  try {
    // Four failures in four attempts give three pauses, since nothing is waited for after the last
    // one. They double from 1.0: 1, 2, 4.
    runFailing({transient(), transient(), transient(), transient()}, 4);
    FAIL() << "expected the fourth attempt's error";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.code(), HttpError::Code::timedOut);
  }
  EXPECT_EQ(env.pauses(), (std::vector<double>{1.0, 2.0, 4.0}));
  const auto lines = retryLines();
  ASSERT_EQ(lines.size(), 3u);
  // The error text brings its own full stop and the log line adds another, hence the two in a row.
  EXPECT_EQ(lines[0], "Download attempt 1 for file.bin failed: The request timed out.. Retrying in 1.0s.");
  EXPECT_NE(lines[2].find("Retrying in 4.0s."), std::string::npos);
  EXPECT_EQ(env.logs.records().front().level, platform::LogLevel::error) << "warnings go to the error level";

  EXPECT_EQ(runFailing({transient()}, 4), 2) << "success after a retry";
}

TEST_F(RetryPolicyTest, OneAttemptMeansNoPauseAndTheErrorUnwrapped) {
  // With a single attempt the 5-second hint has no use: there is no pause and no retry line.
  EXPECT_THROW(runFailing({hinted(5)}, 1), DownloadError);
  EXPECT_TRUE(env.pauses().empty());
  EXPECT_TRUE(retryLines().empty());
}

TEST_F(RetryPolicyTest, AServerDelayLengthensAPauseUpToThirtySeconds) {
  struct Case {
    int failingAttempts;
    double serverDelay;
    double pause;
    bool serverSuffix;
  };
  // The pause is the larger of backoff and server delay, at most 30. After failure 1 the backoff
  // is 1, so 45 is cut to 30; after failure 3 it is 4, which beats 3. A tie such as 2 and 2 counts
  // as backoff, so the log line has no server suffix.
  const Case cases[] = {{1, 45, 30.0, true}, {3, 3, 4.0, false}, {2, 2, 2.0, false}, {1, 0.5, 1.0, false}};
  for (const auto& item : cases) {
    // A new environment for each case starts with empty pauses and logs, so the counts below
    // concern that case alone.
    testing::HubTestEnvironment local;
    // Plain failures come first to raise the backoff, and the hinted one is last. With 3 failing
    // attempts that is two timeouts, then the hint.
    std::vector<std::exception_ptr> errors(item.failingAttempts - 1, transient());
    errors.push_back(hinted(item.serverDelay));
    EXPECT_EQ(runFailing(errors, 4), item.failingAttempts + 1);
    ASSERT_EQ(local.pauses().size(), static_cast<std::size_t>(item.failingAttempts));
    EXPECT_EQ(local.pauses().back(), item.pause);
    const std::string last = local.logs.messages("RetryTest").back();
    EXPECT_EQ(last.find("(server Retry-After)") != std::string::npos, item.serverSuffix) << last;
  }
}

TEST_F(RetryPolicyTest, RetriesOnlyTransientFailures) {
  auto failed = [](std::exception_ptr underlying) {
    return std::make_exception_ptr(DownloadError::downloadFailed("p", std::move(underlying)));
  };
  struct Case {
    std::exception_ptr error;
    bool retryable;
  };
  // A downloadFailed error is judged by what it wraps: status 502 is retried and 404 is not. The
  // type decides, not the text, so a runtime_error that merely says 502 is final.
  const Case cases[] = {
      {transient(), true},
      {std::make_exception_ptr(HttpError(HttpError::Code::networkConnectionLost, "u")), true},
      {std::make_exception_ptr(HttpError(HttpError::Code::cannotConnectToHost, "u")), true},
      {std::make_exception_ptr(HttpError(HttpError::Code::cancelled, "u")), false},
      {std::make_exception_ptr(HttpError(HttpError::Code::badURL, "u")), false},
      {std::make_exception_ptr(DownloadError::rateLimited(429, "m")), true},
      {std::make_exception_ptr(DownloadError::stalled("p", 1)), true},
      {std::make_exception_ptr(DownloadError::invalidArtifact("p", "r")), true},
      {failed(std::make_exception_ptr(HttpStatusError(502))), true},
      {failed(std::make_exception_ptr(HttpStatusError(404))), false},
      {failed(std::make_exception_ptr(std::runtime_error("502"))), false},
      {std::make_exception_ptr(DownloadError::networkDisabled("op")), false},
      {std::make_exception_ptr(DownloadError::invalidResponse()), false},
      {std::make_exception_ptr(CancellationError()), false},
      {std::make_exception_ptr(std::runtime_error("other")), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(RetryPolicy::isRetryable(cases[i].error), cases[i].retryable) << "case " << i;

  // Four attempts are allowed, but an error that is not retryable leaves the loop at once.
  EXPECT_THROW(runFailing({std::make_exception_ptr(DownloadError::networkDisabled("op"))}, 4), DownloadError);
  EXPECT_TRUE(env.pauses().empty()) << "an offline attempt fails without pauses";
}

TEST_F(RetryPolicyTest, TellsCancellationsApartThroughUnderlyingErrors) {
  const auto cancelled = std::make_exception_ptr(HttpError(HttpError::Code::cancelled, "u"));
  EXPECT_TRUE(RetryPolicy::isCancellation(cancelled));
  EXPECT_TRUE(RetryPolicy::isCancellation(std::make_exception_ptr(CancellationError())));
  EXPECT_TRUE(
      RetryPolicy::isCancellation(std::make_exception_ptr(DownloadError::downloadFailed("p", cancelled))));
  try {
    try {
      throw CancellationError();
    } catch (...) {
      // std::throw_with_nested attaches the exception being handled, so it has to be called inside
      // this catch block. isCancellation then has to look below the outer runtime_error to find
      // the cancellation.
      std::throw_with_nested(std::runtime_error("wrapped"));
    }
  } catch (...) {
    EXPECT_TRUE(RetryPolicy::isCancellation(std::current_exception()));
  }
  EXPECT_FALSE(RetryPolicy::isCancellation(transient()));
  EXPECT_FALSE(RetryPolicy::isCancellation(nullptr));
}

TEST_F(RetryPolicyTest, CancellationDuringAPauseEndsTheLoop) {
  RetryPolicy::setSleeper({});  // the real, interruptible wait
  std::stop_source stop;
  std::thread canceller([&] {
    // Gives the first attempt time to fail, so that the stop request arrives during the 10-second
    // pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  int attempts = 0;
  EXPECT_THROW(RetryPolicy::withRetry(
                   "file.bin", 4, 10.0, testLogger(),
                   [&](int) -> int {
                     ++attempts;
                     std::rethrow_exception(transient());
                   },
                   stop.get_token()),
               CancellationError);
  canceller.join();
  // The stop ends the loop itself, not just the pause; otherwise a second attempt would run.
  EXPECT_EQ(attempts, 1);
  // The pause alone would last 10 seconds, so finishing in under 5 proves that it was cut short.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
}  // namespace rivulet
