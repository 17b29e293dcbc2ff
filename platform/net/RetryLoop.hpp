// The mechanics of retrying a failing operation: attempts up to a limit, pauses that double
// from a minimum backoff or follow a server's Retry-After when longer (capped), and one
// injectable sleep for the whole process so that tests make the pauses instant. Which
// failures deserve another attempt, and what is said about each pause, are the caller's.
// Free functions; thread-safe.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <stop_token>

#include "platform/net/HttpError.hpp"

namespace platform {

// Said before each pause.
struct RetryNotice {
  int attempt = 0;             // the attempt that failed, from 1
  std::exception_ptr error;    // its error, unwrapped from RetryAfterHint
  double pause = 0;            // seconds about to be waited
  bool serverDelayed = false;  // the server's Retry-After made the pause longer
};

struct RetryOptions {
  // Attempts in all; below 1 counts as 1.
  int maxAttempts = 1;
  // Seconds before the second attempt; each later pause doubles it.
  double minBackoff = 1.0;
  // A server's Retry-After is followed up to this many seconds.
  double maxServerDelay = 30.0;
  // Whether an attempt's error deserves another attempt; empty retries nothing.
  std::function<bool(const std::exception_ptr&)> isRetryable;
  // Called before each pause.
  std::function<void(const RetryNotice&)> onRetry;
};

// Waits for the duration unless `stop` is requested first, then throws CancellationError.
using RetrySleeper = std::function<void(std::chrono::nanoseconds duration, std::stop_token stop)>;
// Replaces the process's sleeper and returns the previous one; an empty function restores
// the real wait.
RetrySleeper setRetrySleeper(RetrySleeper sleeper);

// Runs `attempt(n)` for n = 1, 2, ... until one returns, pausing minBackoff × 2^(n−1)
// seconds (or the capped Retry-After of a RetryAfterHint when longer) between them. Throws
// the last attempt's error, unwrapped from RetryAfterHint, once it is not retryable or no
// attempt is left; CancellationError when `stop` interrupts a pause.
void retry(const RetryOptions& options, const std::function<void(int attempt)>& attempt,
           const std::stop_token& stop = {});

// Time-outs and connection failures: transport errors that another attempt may not meet.
bool isTransient(const HttpError& error);

}  // namespace platform
