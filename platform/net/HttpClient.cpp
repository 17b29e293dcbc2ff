/*
 * Runs each HTTP transfer on the calling thread by driving a libcurl multi handle that holds one
 * easy handle. perform sets the options and loops until the transfer ends; meanwhile libcurl calls
 * Transfer's static callbacks, which gather the header lines, give the final head to the delegate
 * once and then pass on the body. A callback that returns 0 makes libcurl stop, and aborted_
 * records that this side asked for it, so perform reports a cancellation and not a transport
 * failure. data builds on perform with a delegate that collects a bounded body.
 */
#include "platform/net/HttpClient.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/net/HttpError.hpp"
#include "platform/net/Url.hpp"

namespace platform {
namespace {

constexpr long kBufferSize = 256 * 1024;
constexpr long kMaxRedirects = 20;

// Must run before any other libcurl call. Threads that arrive together wait here until the first
// has finished the set-up.
void initializeLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A time-out covers both a slow connection and an idle one, as libcurl reports the low-speed limit
// with the same code. A refusal by a callback does not get this far: perform tests aborted()
// first.
HttpError::Code codeFor(CURLcode result) {
  switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::Code::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
      return HttpError::Code::cannotFindHost;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpError::Code::dnsLookupFailed;
    case CURLE_COULDNT_CONNECT:
      return HttpError::Code::cannotConnectToHost;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return HttpError::Code::networkConnectionLost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return HttpError::Code::secureConnectionFailed;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpError::Code::httpTooManyRedirects;
    case CURLE_URL_MALFORMAT:
      return HttpError::Code::badURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpError::Code::unsupportedURL;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpError::Code::cancelled;
    default:
      return HttpError::Code::unknown;
  }
}

// Returns a view into the same characters. A bare "\r\n" becomes empty, which headerLine takes as
// the end of the head.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// The state of one transfer, shared with libcurl's callbacks.
class Transfer {
 public:
  Transfer(CURL* easy, HttpTransferDelegate& delegate, std::stop_token stop, bool followsRedirects)
      : easy_(easy), delegate_(delegate), stop_(std::move(stop)), followsRedirects_(followsRedirects) {}

  // libcurl fails the transfer when a callback reports fewer bytes than it was given, so 0 stops
  // it.
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    return transfer.headerLine(std::string_view(data, size * count)) ? size * count : 0;
  }

  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    return transfer.body(data, size * count) ? size * count : 0;
  }

  bool aborted() const { return aborted_; }
  bool delivered() const { return delivered_; }
  const HttpResponse& response() const { return response_; }

  // Hands the head over if the transfer ended without an empty line closing it.
  bool deliverIfPending() { return delivered_ || deliver(); }

 private:
  bool headerLine(std::string_view line) {
    if (stop_.stop_requested()) return abort();
    if (delivered_) return true;  // trailers of a chunked body
    if (line.substr(0, 5) == "HTTP/") {
      // Every status line starts a new head, so the headers of a redirect or interim answer do not
      // leak into the final response.
      response_ = HttpResponse{};
      const std::size_t space = line.find(' ');
      if (space != std::string_view::npos) {
        // "HTTP/1.1 404 Not Found" has its first space at 8, so the code is the three characters
        // from 9. Text that is no number leaves statusCode at 0.
        const std::string_view code = line.substr(space + 1, 3);
        std::from_chars(code.data(), code.data() + code.size(), response_.statusCode);
      }
      return true;
    }
    const std::string_view content = trimmed(line);
    if (content.empty()) return endOfHead();
    if (line.front() == ' ' || line.front() == '\t') return true;  // obsolete line folding
    // Only the first colon divides, so a value may contain more: "ETag: a:b" gives "a:b".
    const std::size_t colon = content.find(':');
    if (colon == std::string_view::npos) return true;
    response_.headers.add(std::string(trimmed(content.substr(0, colon))),
                          std::string(trimmed(content.substr(colon + 1))));
    return true;
  }

  bool endOfHead() {
    const int status = response_.statusCode;
    // The real answer follows with its own status line, so nothing is handed over yet.
    if (status >= 100 && status < 200) return true;  // interim answers
    // When following, libcurl follows every 3xx answer that names a Location; its body is
    // skipped.
    if (followsRedirects_ && status >= 300 && status < 400 && response_.headers.contains("Location"))
      return true;
    return deliver();
  }

  bool deliver() {
    // Set before the delegate is called, so the head is handed over at most once even if the
    // delegate refuses it.
    delivered_ = true;
    const auto encoding = response_.headers.value("Transfer-Encoding");
    const auto length = response_.headers.value("Content-Length");
    // With chunked encoding the Content-Length does not describe the body, so the expected length
    // stays -1.
    if (length && !(encoding && encoding->find("chunked") != std::string::npos)) {
      std::int64_t value = -1;
      const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), value);
      // The whole value must be a number: "12" is taken, while "12, 12" stops at the comma and
      // leaves -1.
      if (error == std::errc{} && end == length->data() + length->size() && value >= 0)
        response_.expectedContentLength = value;
    }
    char* effective = nullptr;
    // The text belongs to the easy handle; the assignment copies it, so the response can outlive
    // the handle.
    if (curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
      response_.url = effective;
    if (!delegate_.didReceiveResponse(response_)) return abort();
    return true;
  }

  bool body(const char* data, std::size_t size) {
    if (stop_.stop_requested()) return abort();
    // If body bytes come while the head is still pending, the head goes first: the delegate sees
    // the response before any data.
    if (!delivered_ && !deliver()) return false;
    if (!delegate_.didReceiveData(data, size)) return abort();
    return true;
  }

  // Returns false so that a callback step can mark the refusal and end in one statement.
  bool abort() {
    aborted_ = true;
    return false;
  }

  CURL* easy_;
  HttpTransferDelegate& delegate_;
  std::stop_token stop_;
  bool followsRedirects_;
  HttpResponse response_;
  bool delivered_ = false;
  bool aborted_ = false;
};

std::string headerLine(const std::string& name, const std::string& value) {
  // libcurl drops "Name:" with nothing after it; "Name;" sends the field empty.
  return value.empty() ? name + ";" : name + ": " + value;
}

std::string proxyFor(const std::string& url, const HttpClientConfiguration& configuration) {
  const auto parsed = Url::parse(url);
  const bool secure = parsed && parsed->scheme() == std::optional<std::string>("https");
  const auto& proxy = secure ? configuration.httpsProxy : configuration.httpProxy;
  if (!proxy) return "";  // an empty proxy turns the environment's variables off
  return "http://" + proxy->host + ":" + std::to_string(proxy->port);
}

class CollectingDelegate final : public HttpTransferDelegate {
 public:
  explicit CollectingDelegate(std::size_t maxBytes) : maxBytes_(maxBytes) {}
  bool didReceiveResponse(const HttpResponse& response) override {
    // The test for a positive length comes first because -1, an unknown length, would turn into a
    // huge number in the cast.
    tooLong = response.expectedContentLength > 0 &&
              static_cast<std::uint64_t>(response.expectedContentLength) > maxBytes_;
    return !tooLong;
  }
  bool didReceiveData(const char* data, std::size_t size) override {
    // body never grows past maxBytes_, so the subtraction cannot wrap, whereas adding the sizes
    // could overflow. With a limit of 10 and 8 bytes held, a piece of 3 is refused whole.
    if (size > maxBytes_ - body.size()) {
      tooLong = true;
      return false;
    }
    body.append(data, size);
    return true;
  }
  std::string body;
  // Lets data tell its own refusal from the caller's cancellation, as both leave perform as the
  // same error.
  bool tooLong = false;

 private:
  const std::size_t maxBytes_;
};

}  // namespace

HttpClient::HttpClient(HttpClientConfiguration configuration) : configuration_(std::move(configuration)) {}

HttpResponse HttpClient::perform(const HttpRequest& request, HttpTransferDelegate& delegate,
                                 std::stop_token stop) const {
  initializeLibraryOnce();
  if (stop.stop_requested()) throw HttpError(HttpError::Code::cancelled, request.url);

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) throw HttpError(HttpError::Code::unknown, request.url, "cannot create a transfer");

  // libcurl does not copy this list, so it must live until the transfer is over.
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& [name, value] : request.headers.fields()) {
    curl_slist* appended = curl_slist_append(headers.get(), headerLine(name, value).c_str());
    if (!appended) throw HttpError(HttpError::Code::unknown, request.url, "out of memory");
    // The append returns the same first node once the list has one. Without the release, reset
    // would free the list it is about to hold. On failure above, headers still owns the old list.
    headers.release();
    headers.reset(appended);
  }

  Transfer transfer(easy.get(), delegate, stop, request.followRedirects);
  char errorText[CURL_ERROR_SIZE] = {};
  // At least one second, because libcurl reads 0 as its default connection time-out and as no idle
  // limit. 0.2 becomes 1 second; 2.5 gives 2500 ms to connect and, rounded up, 3 idle seconds.
  const double timeoutSeconds = std::max(1.0, request.timeout.count());
  const std::string proxy = proxyFor(request.url, configuration_);

  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  // Keeps libcurl from using signals for time-outs, which would not suit a program with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Credentials go only to the host they were meant for (libcurl drops a custom
  // Authorization header when a redirect changes host, port or scheme).
  curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  if (request.method == "HEAD") {
    // Tells libcurl to expect no body. Changing only the method name to HEAD would leave it
    // waiting for one.
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000));
  // An idle connection times out like the desktop's request time-out: no byte for that long.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::ceil(timeoutSeconds)));
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kBufferSize);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
  // An empty list overrides the environment's no_proxy, so the configured proxy applies to every
  // host.
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
  // Otherwise a proxy's answer to CONNECT would reach onHeader and be taken for the response head.
  curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

  curl_multi_add_handle(multi.get(), handle);
  CURLcode result = CURLE_OK;
  {
    // Wakes the poll below at once when the caller cancels.
    CURLM* multiHandle = multi.get();
    // Runs on the thread that requests the stop, or here at once if that has already happened. Its
    // destructor waits for a running call, so the wake-up cannot touch a multi handle that is
    // already freed.
    std::stop_callback wake(stop, [multiHandle] { curl_multi_wakeup(multiHandle); });
    int running = 1;
    while (true) {
      if (curl_multi_perform(multiHandle, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int pending = 0;
        while (CURLMsg* message = curl_multi_info_read(multiHandle, &pending)) {
          // The transfer's own outcome comes only in this message; curl_multi_perform's return
          // value covers the multi handle alone.
          if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
        break;
      }
      if (stop.stop_requested()) {
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      // Sleeps until a socket is ready, the wake-up comes or a second passes. A wake-up sent just
      // before the call makes it return at once, so a stop is not missed.
      curl_multi_poll(multiHandle, nullptr, 0, 1000, nullptr);
    }
  }
  curl_multi_remove_handle(multi.get(), handle);

  // Comes before the result, since a refusing callback shows up there as a plain write error. A
  // stop requested after the last byte still counts as a cancellation.
  if (transfer.aborted() || stop.stop_requested()) throw HttpError(HttpError::Code::cancelled, request.url);
  if (result != CURLE_OK) {
    // errorText starts empty and libcurl does not fill it for every failure, hence the general
    // text as a fallback.
    throw HttpError(codeFor(result), request.url, errorText[0] ? errorText : curl_easy_strerror(result));
  }
  if (!transfer.deliverIfPending()) throw HttpError(HttpError::Code::cancelled, request.url);
  return transfer.response();
}

HttpClient::DataResult HttpClient::data(const HttpRequest& request, std::stop_token stop,
                                        std::size_t maxBodyBytes) const {
  CollectingDelegate delegate(maxBodyBytes);
  try {
    HttpResponse response = perform(request, delegate, std::move(stop));
    return DataResult{std::move(response), std::move(delegate.body)};
  } catch (const HttpError&) {
    // Any other failure goes on unchanged; only the delegate's own size refusal falls through to
    // the error below.
    if (!delegate.tooLong) throw;
  }
  throw HttpError(HttpError::Code::dataLengthExceedsMaximum, request.url,
                  "more than " + std::to_string(maxBodyBytes) + " bytes");
}

}  // namespace platform
