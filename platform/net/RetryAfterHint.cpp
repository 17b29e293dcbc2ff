#include "platform/net/RetryAfterHint.hpp"

#include <string>
#include <utility>

namespace platform {
namespace {

std::string messageOf(const std::exception_ptr& error) {
  if (!error) return "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    return exception.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

RetryAfterHint::RetryAfterHint(std::exception_ptr underlying, double retryAfter)
    : Error(messageOf(underlying)), underlying_(std::move(underlying)), retryAfter_(retryAfter) {}

}  // namespace platform
