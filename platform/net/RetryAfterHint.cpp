/*
 * Builds an error that carries another one and shows its message.
 */
#include "platform/net/RetryAfterHint.hpp"

#include <string>
#include <utility>

namespace platform {

// The base is initialised first, so describe() reads the pointer before it is moved.
RetryAfterHint::RetryAfterHint(std::exception_ptr underlying, double retryAfter)
    : Error(describe(underlying)), underlying_(std::move(underlying)), retryAfter_(retryAfter) {}

}  // namespace platform
