// Which download failures deserve another attempt, and which mean the caller gave up, on top
// of the platform's retry loop (backoff, Retry-After, injectable sleep). Static members
// only; thread-safe.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>
#include <type_traits>

#include "Rivulet/core/AppLogger.hpp"
#include "platform/net/RetryAfterHint.hpp"
#include "platform/net/RetryLoop.hpp"

namespace rivulet {

class RetryPolicy {
 public:
  // Raised by an attempt to ask for a longer pause than the backoff. `withRetry` always
  // unwraps it: its callers never see it.
  using RetryAfterHint = platform::RetryAfterHint;

  // Waits for the duration unless `stop` is requested first, then throws CancellationError.
  using Sleeper = platform::RetrySleeper;
  // Replaces the process's sleeper (tests make the pauses instant) and returns the previous
  // one; an empty function restores the real wait.
  static Sleeper setSleeper(Sleeper sleeper);

  // Runs `operation(attempt)` for attempt = 1, 2, ... up to `maxAttempts` (at least 1) and
  // returns the first result. Retries only retryable failures, pausing minBackoff × 2^(n−1)
  // seconds, or a server's Retry-After (capped at 30 s) when longer; logs each pause as a
  // warning. Throws the last attempt's error (unwrapped from RetryAfterHint), or
  // CancellationError when `stop` interrupts a pause.
  template <class Operation>
  static std::invoke_result_t<Operation&, int> withRetry(std::string_view label, int maxAttempts,
                                                         double minBackoff, const AppLogger& logger,
                                                         Operation&& operation, std::stop_token stop = {});

  // Transient failures: time-outs and connection failures, rate limiting, stalls, invalid
  // artifacts, HTTP statuses 500 to 599.
  static bool isRetryable(const std::exception_ptr& error);
  // The caller's cancellation anywhere in the chain of underlying errors.
  static bool isCancellation(const std::exception_ptr& error);

 private:
  static void run(std::string_view label, int maxAttempts, double minBackoff, const AppLogger& logger,
                  const std::function<void(int)>& attempt, const std::stop_token& stop);
};

template <class Operation>
std::invoke_result_t<Operation&, int> RetryPolicy::withRetry(std::string_view label, int maxAttempts,
                                                             double minBackoff, const AppLogger& logger,
                                                             Operation&& operation, std::stop_token stop) {
  using Result = std::invoke_result_t<Operation&, int>;
  if constexpr (std::is_void_v<Result>) {
    run(
        label, maxAttempts, minBackoff, logger, [&](int attempt) { operation(attempt); }, stop);
  } else {
    std::optional<Result> result;
    run(
        label, maxAttempts, minBackoff, logger, [&](int attempt) { result.emplace(operation(attempt)); },
        stop);
    return std::move(*result);
  }
}

}  // namespace rivulet
