// Reading a server's "Retry-After" header. Pure function; thread-safe.
#pragma once

#include <optional>

#include "platform/net/HttpClient.hpp"

namespace platform {

// The "Retry-After" delay in seconds (never negative): a number of seconds, or an HTTP date
// ("EEE, dd MMM yyyy HH:mm:ss GMT") counted from now; nullopt without a readable header.
std::optional<double> retryAfter(const HttpResponse& response);

}  // namespace platform
