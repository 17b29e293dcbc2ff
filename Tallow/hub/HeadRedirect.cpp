/*
 * Builds the next HEAD URL from the first URL's origin and the Location's path and query, or
 * declines.
 */
#include "Tallow/hub/HeadRedirect.hpp"

#include "platform/net/Url.hpp"

namespace tallow::head_redirect {

std::optional<std::string> followTarget(const std::string& firstUrl, const platform::HttpResponse& response) {
  if (response.statusCode < 300 || response.statusCode > 399) return std::nullopt;
  const auto locationText = response.headers.value("Location");
  if (!locationText) return std::nullopt;
  const auto location = platform::Url::parse(*locationText);
  // "//other/x" has no scheme but names a host, so it is declined too.
  if (!location || location->host()) return std::nullopt;
  const auto first = platform::Url::parse(firstUrl);
  if (!first || !first->scheme() || !first->host()) return std::nullopt;
  // With a host, a path that is neither empty nor rooted makes no URL.
  const std::string& path = location->path();
  if (!path.empty() && path.front() != '/') return std::nullopt;

  const std::string& host = *first->host();
  std::string url = *first->scheme() + "://";
  // A colon marks an IPv6 address, which needs brackets to keep it apart from the port: "::1" with
  // port 80 becomes "[::1]:80".
  url += host.find(':') == std::string::npos ? host : "[" + host + "]";
  if (first->port()) url += ":" + std::to_string(*first->port());
  url += path;
  if (location->query()) url += "?" + *location->query();
  return url;
}

}  // namespace tallow::head_redirect
