// Raised by one attempt of a retry loop to ask for a longer pause than the backoff (a
// server's Retry-After). The loop always unwraps it: its callers see the underlying error.
// Immutable; may be copied between threads.
#pragma once

#include <exception>

#include "platform/core/Error.hpp"

namespace platform {

class RetryAfterHint : public Error {
 public:
  // The message is the underlying error's.
  RetryAfterHint(std::exception_ptr underlying, double retryAfter);

  const std::exception_ptr& underlying() const noexcept { return underlying_; }
  // Seconds the server asked for.
  double retryAfter() const noexcept { return retryAfter_; }

 private:
  std::exception_ptr underlying_;
  double retryAfter_;
};

}  // namespace platform
