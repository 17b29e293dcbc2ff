/*
 * Repeats an operation until it succeeds, its error is not retryable or the attempts are used up.
 * Each failure is reduced to a plain error and an optional server delay: the error goes to the
 * caller's predicate, the delay competes with the backoff, and the pause runs through a sleeper
 * shared by the process. The stop token is looked at only while pausing, so an attempt that should
 * end early has to watch it itself.
 */
#include "platform/net/RetryLoop.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <optional>
#include <utility>

#include "platform/core/CancellationError.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "platform/net/RetryAfterHint.hpp"

namespace platform {
namespace {

void realSleep(std::chrono::nanoseconds duration, std::stop_token stop) {
  // Local to this call and shared with no one; the wait just needs a lock to release.
  Mutex mutex;
  std::condition_variable_any wake;
  MutexLock lock(mutex);
  // Wakes early only for `stop`; the wait releases and retakes `mutex` itself.
  wake.wait_for(mutex, stop, duration, [] { return false; });
  if (stop.stop_requested()) throw CancellationError();
}

struct SleeperHolder {
  Mutex mutex;
  RetrySleeper sleeper QUEDRA_GUARDED_BY(mutex);
};

SleeperHolder& sleeperHolder() {
  static SleeperHolder holder;
  return holder;
}

void sleepFor(std::chrono::nanoseconds duration, const std::stop_token& stop) {
  RetrySleeper sleeper;
  {
    SleeperHolder& holder = sleeperHolder();
    MutexLock lock(holder.mutex);
    // Copied so that the pause runs without the lock; otherwise one long pause would hold up the
    // pauses of other threads and setRetrySleeper().
    sleeper = holder.sleeper;
  }
  if (sleeper) {
    sleeper(duration, stop);
  } else {
    realSleep(duration, stop);
  }
}

}  // namespace

RetrySleeper setRetrySleeper(RetrySleeper sleeper) {
  SleeperHolder& holder = sleeperHolder();
  MutexLock lock(holder.mutex);
  return std::exchange(holder.sleeper, std::move(sleeper));
}

void retry(const RetryOptions& options, const std::function<void(int)>& attempt,
           const std::stop_token& stop) {
  for (int n = 1;; ++n) {
    std::exception_ptr judged;
    std::optional<double> hint;
    try {
      attempt(n);
      return;
    } catch (const RetryAfterHint& wrapper) {
      judged = wrapper.underlying();
      hint = wrapper.retryAfter();
    } catch (...) {
      judged = std::current_exception();
    }
    const bool retryable = options.isRetryable && options.isRetryable(judged);
    // Checked after the attempt, which is why a maxAttempts of 0 still runs once.
    if (n >= options.maxAttempts || !retryable) std::rethrow_exception(judged);

    const double base = options.minBackoff * std::pow(2.0, n - 1);
    // With minBackoff 1 the pauses are 1, 2, 4 seconds. A hint of 60 under a cap of 30 makes the
    // first pause 30; a hint of 0.5 changes nothing, since the longer delay wins.
    const double serverDelay = std::min(hint.value_or(0.0), options.maxServerDelay);
    const double pause = std::max(base, serverDelay);
    if (options.onRetry) options.onRetry(RetryNotice{n, judged, pause, base < serverDelay});
    sleepFor(std::chrono::nanoseconds(static_cast<std::int64_t>(pause * 1e9)), stop);
  }
}

bool isTransient(const HttpError& error) {
  using Code = HttpError::Code;
  switch (error.code()) {
    case Code::timedOut:
    case Code::cannotConnectToHost:
    case Code::cannotFindHost:
    case Code::networkConnectionLost:
    case Code::notConnectedToInternet:
    case Code::dnsLookupFailed:
    case Code::secureConnectionFailed:
    case Code::resourceUnavailable:
      return true;
    // Other codes, unknown included, count as lasting, so a new code is not transient until it is
    // listed above.
    default:
      return false;
  }
}

}  // namespace platform
