// "Retry-After" from a server: no delay, or a delay that is never negative.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "platform/net/RetryAfter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::HttpResponse response;
  response.statusCode = 429;
  response.headers.set("Retry-After", std::string(quedra::fuzz::bytes(data, size)));
  if (const auto delay = platform::retryAfter(response)) {
    quedra::fuzz::require(*delay >= 0, "a Retry-After delay is never negative");
  }
  return 0;
}
