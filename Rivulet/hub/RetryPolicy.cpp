#include "Rivulet/hub/RetryPolicy.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <set>
#include <utility>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "platform/net/HttpError.hpp"

namespace rivulet {
namespace {

constexpr double kMaxServerDelay = 30.0;

void realSleep(std::chrono::nanoseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, duration, [] { return false; });
  if (stop.stop_requested()) throw CancellationError();
}

struct SleeperHolder {
  std::mutex mutex;
  RetryPolicy::Sleeper sleeper;
};

SleeperHolder& sleeperHolder() {
  static SleeperHolder holder;
  return holder;
}

void sleepFor(std::chrono::nanoseconds duration, const std::stop_token& stop) {
  RetryPolicy::Sleeper sleeper;
  {
    std::lock_guard lock(sleeperHolder().mutex);
    sleeper = sleeperHolder().sleeper;
  }
  if (sleeper) {
    sleeper(duration, stop);
  } else {
    realSleep(duration, stop);
  }
}

std::string formatted(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

bool isRetryableHttpError(const platform::HttpError& error) {
  using Code = platform::HttpError::Code;
  switch (error.code()) {
    case Code::timedOut:
    case Code::cannotConnectToHost:
    case Code::cannotFindHost:
    case Code::networkConnectionLost:
    case Code::notConnectedToInternet:
    case Code::dnsLookupFailed:
    case Code::secureConnectionFailed:
    case Code::resourceUnavailable: return true;
    default: return false;
  }
}

// The error a DownloadError or a nested exception wraps, if any.
std::exception_ptr underlyingOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DownloadError& download) {
    return download.underlying();
  } catch (const std::nested_exception& nested) {
    return nested.nested_ptr();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

RetryPolicy::RetryAfterHint::RetryAfterHint(std::exception_ptr underlying, double retryAfter)
    : rivulet::Error(describe(underlying)), underlying_(std::move(underlying)), retryAfter_(retryAfter) {}

RetryPolicy::Sleeper RetryPolicy::setSleeper(Sleeper sleeper) {
  std::lock_guard lock(sleeperHolder().mutex);
  return std::exchange(sleeperHolder().sleeper, std::move(sleeper));
}

void RetryPolicy::run(std::string_view label, int maxAttempts, double minBackoff, const AppLogger& logger,
                      const std::function<void(int)>& attempt, const std::stop_token& stop) {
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
    if (n >= maxAttempts || !isRetryable(judged)) std::rethrow_exception(judged);

    const double base = minBackoff * std::pow(2.0, n - 1);
    const double serverDelay = std::min(hint.value_or(0.0), kMaxServerDelay);
    const double pause = std::max(base, serverDelay);
    logger.warning("Download attempt " + std::to_string(n) + " for " + std::string(label) +
                           " failed: " + describe(judged) + ". Retrying in " + formatted("%.1f", pause) + "s" +
                           (base < serverDelay ? " (server Retry-After)" : "") + ".");
    sleepFor(std::chrono::nanoseconds(static_cast<std::int64_t>(pause * 1e9)), stop);
  }
}

bool RetryPolicy::isRetryable(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const platform::HttpError& http) {
    return isRetryableHttpError(http);
  } catch (const DownloadError& download) {
    switch (download.kind()) {
      case DownloadError::Kind::rateLimited:
      case DownloadError::Kind::stalled:
      case DownloadError::Kind::invalidArtifact: return true;
      case DownloadError::Kind::downloadFailed:
        try {
          if (download.underlying()) std::rethrow_exception(download.underlying());
        } catch (const HttpStatusError& status) {
          return status.code() >= 500 && status.code() <= 599;
        } catch (...) {
        }
        return false;
      default: return false;
    }
  } catch (...) {
    return false;
  }
}

bool RetryPolicy::isCancellation(const std::exception_ptr& error) {
  std::set<const void*> examined;
  for (std::exception_ptr current = error; current; current = underlyingOf(current)) {
    try {
      std::rethrow_exception(current);
    } catch (const CancellationError&) {
      return true;
    } catch (const platform::HttpError& http) {
      if (http.code() == platform::HttpError::Code::cancelled) return true;
    } catch (const std::exception& other) {
      if (!examined.insert(&other).second) return false;  // a chain that loops back
    } catch (...) {
      return false;
    }
  }
  return false;
}

}  // namespace rivulet
