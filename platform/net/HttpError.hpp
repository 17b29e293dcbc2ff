// A failed HTTP transfer: no usable response arrived (a response with an error status is
// not an HttpError; the caller judges the status).
#pragma once

#include <string>

#include "platform/core/Error.hpp"

namespace platform {

class HttpError : public Error {
 public:
  // The transport failures callers tell apart. The numbers are the URL-loading error
  // codes the packages' retry rules are written against.
  enum class Code {
    unknown = -1,
    cancelled = -999,
    badURL = -1000,
    timedOut = -1001,
    unsupportedURL = -1002,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    dnsLookupFailed = -1006,
    httpTooManyRedirects = -1007,
    resourceUnavailable = -1008,
    dataLengthExceedsMaximum = -1103,
    notConnectedToInternet = -1009,
    cannotWriteToFile = -3003,
    secureConnectionFailed = -1200,
  };

  // `detail` (e.g. the transport library's own text) follows the code's description.
  HttpError(Code code, std::string url, std::string detail = {});

  Code code() const noexcept { return code_; }
  int numericCode() const noexcept { return static_cast<int>(code_); }
  const std::string& url() const noexcept { return url_; }

  // The fixed description of a code ("The request timed out.").
  static std::string describe(Code code);

 private:
  Code code_;
  std::string url_;
};

}  // namespace platform
