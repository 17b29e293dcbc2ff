/*
 * Fetches hub files into memory and turns bad answers into typed errors. fetch builds one
 * authorized request and gives RetryPolicy an attempt that sends it and runs judge on the answer,
 * so a rejected answer reaches the retry policy as an exception. fetchWithAuth sends the same kind
 * of request once, with neither judge nor retries.
 */
#include "Rivulet/hub/FileFetcher.hpp"

#include <chrono>
#include <utility>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "Rivulet/hub/detail/HubDetail.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "platform/net/RetryAfter.hpp"

namespace rivulet {
namespace {

platform::HttpRequest authorizedRequest(const platform::Url& url) {
  platform::HttpRequest request;
  request.url = url.string();
  request.timeout = std::chrono::seconds(1800);
  HFClient::authorize(request);
  return request;
}

// Throws the error an answer stands for; returns when the body can be kept.
void judge(const platform::HttpClient::DataResult& result, const std::string& label) {
  const int status = result.response.statusCode;
  // Must precede the general status check, which would report 429 and 503 as downloadFailed and
  // lose the delay the server asked for.
  if (status == 429 || status == 503) {
    const auto error = DownloadError::rateLimited(
        status, "Rate limited while fetching " + label + " (HTTP " + std::to_string(status) + ")");
    if (const auto delay = platform::retryAfter(result.response))
      throw RetryPolicy::RetryAfterHint(std::make_exception_ptr(error), *delay);
    throw error;
  }
  if (status < 200 || status > 299)
    throw DownloadError::downloadFailed(label, std::make_exception_ptr(HttpStatusError(status)));
  if (const auto type = detail::htmlContentType(result.response))
    throw DownloadError::invalidArtifact(label, "server returned Content-Type: " + *type);
  if (result.body.empty()) throw DownloadError::invalidArtifact(label, "empty file");
  // Catches a web page served with a success status and no HTML Content-Type, which the header
  // check above lets through.
  if (HFClient::looksLikeHTML(result.body))
    throw DownloadError::invalidArtifact(label, "response body begins with HTML markup");
}

}  // namespace

std::string FileFetcher::fetch(const platform::Url& url, const Options& options, std::stop_token stop) {
  const std::string& label = options.description;
  const std::string operation = "fetchFile(" + label + ")";
  if (HFClient::offlineMode()) throw DownloadError::networkDisabled(operation);
  // Built once, outside the attempt, so every retry sends the token read here.
  const platform::HttpRequest request = authorizedRequest(url);
  const auto client = detail::sessionFor(options.configuration);

  auto attempt = [&](int) {
    // The switch may be turned on between attempts.
    if (HFClient::offlineMode()) throw DownloadError::networkDisabled(operation);
    auto result = client->data(request, stop);
    judge(result, label);
    // The move is needed because a member of a local is not moved implicitly; without it the whole
    // body would be copied.
    return std::move(result.body);
  };
  return RetryPolicy::withRetry(label, options.maxAttempts, options.minBackoff, downloadLogger(), attempt,
                                stop);
}

platform::HttpClient::DataResult FileFetcher::fetchWithAuth(const platform::Url& url, std::stop_token stop) {
  if (HFClient::offlineMode()) throw DownloadError::networkDisabled("fetchWithAuth(" + url.string() + ")");
  return HFClient::session()->data(authorizedRequest(url), std::move(stop));
}

}  // namespace rivulet
