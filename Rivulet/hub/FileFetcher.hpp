// Fetches one small hub file into memory: the body of a URL with the access token, checked
// like a downloaded model file (no HTML page, not empty) and retried under the retry policy;
// or one plain authorized request whose answer is returned as it comes. Static members
// only; thread-safe; every call takes the caller's stop token.
#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "platform/net/HttpClient.hpp"
#include "platform/net/Url.hpp"

namespace rivulet {

class FileFetcher {
 public:
  // How one body is fetched; the defaults are those of a model file.
  struct Options {
    // Names the file in messages, logs and the offline error ("fetchFile(<description>)").
    std::string description{};
    int maxAttempts = 4;
    // Seconds before the second attempt; later pauses double it.
    double minBackoff = 1.0;
    // A client of its own; the shared hub client when absent.
    std::optional<platform::HttpClientConfiguration> configuration{};
  };

  // The validated body of `url`. Throws DownloadError::networkDisabled when offline (before
  // any request), and the last attempt's error: DownloadError (rateLimited, downloadFailed,
  // invalidArtifact) or the transport's.
  static std::string fetch(const platform::Url& url, const Options& options, std::stop_token stop = {});

  // One request with the token on the shared client, returned whatever its status; no
  // retry. Throws DownloadError::networkDisabled when offline, and the transport's errors.
  static platform::HttpClient::DataResult fetchWithAuth(const platform::Url& url, std::stop_token stop = {});
};

}  // namespace rivulet
