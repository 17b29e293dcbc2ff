/*
 * Turns a transport failure code into an exception whose text is fixed when it is built. The
 * constructor composes that text through a file-local helper, which takes the sentence from the
 * public describe() and appends the caller's detail. The URL is kept beside the text but not put
 * into it, so a handler that wants to report it must read it from the error.
 */
#include "platform/net/HttpError.hpp"

namespace platform {
namespace {

// For timedOut with the detail "30 s" the text is "The request timed out. (30 s)"; an empty detail
// adds no brackets.
std::string message(HttpError::Code code, const std::string& detail) {
  std::string text = HttpError::describe(code);
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

}  // namespace

HttpError::HttpError(Code code, std::string url, std::string detail)
    : Error(message(code, detail)), code_(code), url_(std::move(url)) {}

std::string HttpError::describe(Code code) {
  switch (code) {
    case Code::cancelled:
      return "cancelled";
    case Code::badURL:
      return "unsupported URL";
    case Code::timedOut:
      return "The request timed out.";
    case Code::unsupportedURL:
      return "unsupported URL";
    case Code::cannotFindHost:
      return "A server with the specified hostname could not be found.";
    case Code::cannotConnectToHost:
      return "Could not connect to the server.";
    case Code::networkConnectionLost:
      return "The network connection was lost.";
    case Code::dnsLookupFailed:
      return "The host name could not be resolved.";
    case Code::httpTooManyRedirects:
      return "too many HTTP redirects";
    case Code::resourceUnavailable:
      return "The requested resource is unavailable.";
    case Code::dataLengthExceedsMaximum:
      return "The resource exceeds the maximum size.";
    case Code::notConnectedToInternet:
      return "The Internet connection appears to be offline.";
    case Code::cannotWriteToFile:
      return "The file could not be written.";
    case Code::secureConnectionFailed:
      return "An SSL error has occurred and a secure connection to the server cannot be made.";
    // Without a default label a compiler can warn when a new code has no case here.
    case Code::unknown:
      break;
  }
  return "An unknown error occurred.";
}

}  // namespace platform
