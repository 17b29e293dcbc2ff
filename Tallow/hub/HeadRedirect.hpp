// The redirect rule of the hub's HEAD requests: a relative redirect is followed on the
// first request's scheme, host and port; an absolute one is not, so its answer (with the
// hub's "X-Repo-Commit", "X-Linked-Etag", "X-Linked-Size" and "Location") reaches the
// caller. Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>

#include "platform/net/HttpClient.hpp"

namespace tallow::head_redirect {

// The URL to repeat the HEAD request at after `response`, an answer to a request that the
// redirects began from `firstUrl`; nullopt when the answer is not to be followed: its
// status is outside 300...399, it has no parsable "Location", the Location names a host,
// or a relative path without a leading "/" leaves no URL. The result keeps the first
// URL's scheme, host and port and takes the Location's path and query.
std::optional<std::string> followTarget(const std::string& firstUrl, const platform::HttpResponse& response);

}  // namespace tallow::head_redirect
