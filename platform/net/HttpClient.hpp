// HTTP requests over libcurl, in the role of the desktop's URL session.
//
// An HttpClient holds one configuration (proxies) and runs any number of transfers, each on
// its own handle, on the calling thread. The body streams to a delegate chunk by chunk, so a
// transfer of any size runs in bounded memory. Redirects are followed unless a request says
// otherwise (http and https only, at most 20); an "Authorization" header is never sent on to
// another host, port or scheme.
// Proxies come only from the configuration: the process environment is not consulted.
// Thread-safe: one client may run transfers from several threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/net/HttpHeaders.hpp"

namespace platform {

struct HttpProxy {
  std::string host;
  int port = 0;
  friend bool operator==(const HttpProxy&, const HttpProxy&) = default;
};

struct HttpClientConfiguration {
  // The proxy for https URLs and for http URLs; none means a direct connection.
  std::optional<HttpProxy> httpsProxy;
  std::optional<HttpProxy> httpProxy;
  friend bool operator==(const HttpClientConfiguration&, const HttpClientConfiguration&) = default;
};

struct HttpRequest {
  std::string url;
  std::string method = "GET";
  HttpHeaders headers;
  // Longest wait for the connection and longest pause between received bytes.
  std::chrono::duration<double> timeout = std::chrono::seconds(60);
  // Whether redirects are followed; when false a 3xx answer is the final response, with
  // its headers (the "Location" among them) and its body.
  bool followRedirects = true;
};

struct HttpResponse {
  int statusCode = 0;
  HttpHeaders headers;
  // The URL that answered, after redirects.
  std::string url;
  // The body length the head announces; -1 when unknown (chunked, or no Content-Length).
  std::int64_t expectedContentLength = -1;
};

// Receives one transfer's events on the thread that runs it. Returning false from either
// call cancels the transfer; `perform` then throws HttpError::Code::cancelled.
class HttpTransferDelegate {
 public:
  virtual ~HttpTransferDelegate() = default;
  // Once, when the head of the final response (after redirects) has arrived.
  virtual bool didReceiveResponse(const HttpResponse& response) = 0;
  // For each piece of the body, in order.
  virtual bool didReceiveData(const char* data, std::size_t size) = 0;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientConfiguration configuration = {});

  const HttpClientConfiguration& configuration() const { return configuration_; }

  // Runs one transfer and returns the final response, whatever its status. Throws
  // HttpError when no complete response arrived: transport failures, a body cut short,
  // a cancellation through `stop` or the delegate (Code::cancelled).
  HttpResponse perform(const HttpRequest& request, HttpTransferDelegate& delegate,
                       std::stop_token stop = {}) const;

  struct DataResult {
    HttpResponse response;
    std::string body;
  };
  // `perform` with the body collected in memory; for small resources only. A body longer
  // than `maxBodyBytes` (announced or received) is cut off there: the transfer stops and
  // HttpError::Code::dataLengthExceedsMaximum is thrown.
  DataResult data(const HttpRequest& request, std::stop_token stop = {},
                  std::size_t maxBodyBytes = SIZE_MAX) const;

 private:
  HttpClientConfiguration configuration_;
};

}  // namespace platform
