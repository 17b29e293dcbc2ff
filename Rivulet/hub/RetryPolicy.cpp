/*
 * Sorts download errors into retryable and final ones and plugs that decision into the platform's
 * retry loop. run() gives the loop isRetryable() as its test and a warning line as its notice,
 * then leaves attempts and pauses to it. isCancellation() stands apart from the loop: it follows
 * wrapped errors inwards through underlyingOf() until one proves to be a cancellation or the chain
 * ends.
 */
#include "Rivulet/hub/RetryPolicy.hpp"

#include <cstdio>
#include <exception>
#include <set>
#include <utility>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "platform/net/HttpError.hpp"
#include "platform/net/RetryAfterHint.hpp"

namespace rivulet {
namespace {

std::string formatted(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The error a DownloadError or a nested exception wraps, if any.
std::exception_ptr underlyingOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DownloadError& download) {
    return download.underlying();
  } catch (const std::nested_exception& nested) {
    // Null when no exception was being handled as this one was built, which ends the walk in
    // isCancellation().
    return nested.nested_ptr();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

RetryPolicy::Sleeper RetryPolicy::setSleeper(Sleeper sleeper) {
  return platform::setRetrySleeper(std::move(sleeper));
}

void RetryPolicy::run(std::string_view label, int maxAttempts, double minBackoff, const AppLogger& logger,
                      const std::function<void(int)>& attempt, const std::stop_token& stop) {
  platform::RetryOptions options;
  options.maxAttempts = maxAttempts;
  options.minBackoff = minBackoff;
  options.isRetryable = &RetryPolicy::isRetryable;
  options.onRetry = [&](const platform::RetryNotice& notice) {
    logger.warning("Download attempt " + std::to_string(notice.attempt) + " for " + std::string(label) +
                   " failed: " + describe(notice.error) + ". Retrying in " + formatted("%.1f", notice.pause) +
                   "s" + (notice.serverDelayed ? " (server Retry-After)" : "") + ".");
  };
  platform::retry(options, attempt, stop);
}

bool RetryPolicy::isRetryable(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const platform::HttpError& http) {
    return platform::isTransient(http);
  } catch (const DownloadError& download) {
    switch (download.kind()) {
      case DownloadError::Kind::rateLimited:
      case DownloadError::Kind::stalled:
      case DownloadError::Kind::invalidArtifact:
        return true;
      case DownloadError::Kind::downloadFailed:
        // Here the cause decides: a wrapped status 503 is retried, a 404 is not. With no cause, or
        // one of another type, control reaches the false below.
        try {
          if (download.underlying()) std::rethrow_exception(download.underlying());
        } catch (const HttpStatusError& status) {
          return status.code() >= 500 && status.code() <= 599;
        } catch (...) {
        }
        return false;
      default:
        return false;
    }
  } catch (...) {
    // Unknown types count as permanent, so a new error type is not retried until it is handled
    // above.
    return false;
  }
}

bool RetryPolicy::isCancellation(const std::exception_ptr& error) {
  std::set<const void*> examined;
  // Goes from the outer error to the inner one: a DownloadError around a CancellationError takes
  // two rounds and gives true.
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
