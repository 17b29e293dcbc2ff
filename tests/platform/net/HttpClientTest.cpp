/*
 * Runs HttpClient against servers on the loopback interface, so status, headers, body and failures
 * all come from handlers the tests write. Each test registers handlers on a LoopbackServer, sends
 * a request through `data` or through `perform` with a RecordingDelegate, then compares the
 * returned response with what the delegate and the handlers recorded. Handlers answer while the
 * test waits in the call, so locals they capture by reference are shared between the two sides.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/Mutex.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/HttpError.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/http/LoopbackServer.hpp"

namespace platform {
namespace {

using testing_support::LoopbackServer;
using namespace std::chrono_literals;

// Keeps what a transfer hands over and steers it through the returned flags: `acceptHead` set to
// false refuses the transfer at its head, and `onData` decides after a chunk whether to go on.
class RecordingDelegate : public HttpTransferDelegate {
 public:
  bool didReceiveResponse(const HttpResponse& head) override {
    ++heads;
    response = head;
    return acceptHead;
  }
  bool didReceiveData(const char* data, std::size_t size) override {
    EXPECT_EQ(heads, 1) << "the body arrives after the head";
    body.append(data, size);
    ++chunks;
    // The hook runs after the chunk is appended and counted, so the bytes that trigger it are
    // already in `body`. Without a hook the transfer goes on.
    return onData ? onData() : true;
  }
  int heads = 0;
  int chunks = 0;
  bool acceptHead = true;
  std::function<bool()> onData;
  HttpResponse response;
  std::string body;
};

// Byte i is 'a' + i % 26, so byte 27 is 'b' again. Chunks joined in the wrong order would then
// usually differ from the original, where a constant fill would hide the mistake.
std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// Sets only the URL. The other fields keep their defaults, so a test that needs another method,
// headers or no redirects changes them afterwards.
HttpRequest get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  return request;
}

TEST(HttpClientTest, StreamsTheBodyAfterTheHeadAndReturnsErrorStatusesAsResponses) {
  LoopbackServer server;
  // 3 MiB is 3145728 bytes, meant to be too much for one delivery: the check for more than one
  // chunk below depends on it.
  const std::string big = pattern(3 * 1024 * 1024);
  server.server().Get("/big", [&](const httplib::Request&, httplib::Response& response) {
    response.set_header("ETag", "\"v1\"");
    response.set_content(big, "application/octet-stream");
  });
  server.server().Get("/missing", [&](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("{\"error\":\"no\"}", "application/json");
  });

  RecordingDelegate delegate;
  const HttpResponse response = HttpClient().perform(get(server.baseUrl() + "/big"), delegate);
  EXPECT_EQ(response.statusCode, 200);
  // The handler sent `ETag` and the lookup uses `etag`: header names match whatever their case.
  EXPECT_EQ(response.headers.value("etag"), "\"v1\"");
  EXPECT_EQ(response.expectedContentLength, static_cast<std::int64_t>(big.size()));
  EXPECT_EQ(response.url, server.baseUrl() + "/big");
  EXPECT_EQ(delegate.body, big);
  EXPECT_GT(delegate.chunks, 1);

  // An error status is still an answer: the call returns normally and the JSON body of the 404
  // remains readable.
  const auto missing = HttpClient().data(get(server.baseUrl() + "/missing"));
  EXPECT_EQ(missing.response.statusCode, 404);
  EXPECT_EQ(missing.body, "{\"error\":\"no\"}");
}

TEST(HttpClientTest, FollowsRedirectsButKeepsTheAuthorizationOnItsOwnHost) {
  LoopbackServer origin;
  LoopbackServer other;
  std::string seenOnOrigin, seenOnOther;
  platform::Mutex mutex;
  auto echo = [&mutex](std::string& seen) {
    return [&seen, &mutex](const httplib::Request& request, httplib::Response& response) {
      platform::MutexLock lock(mutex);
      seen = request.has_header("Authorization") ? request.get_header_value("Authorization") : "<none>";
      response.set_content("ok", "text/plain");
    };
  };
  origin.server().Get("/echo", echo(seenOnOrigin));
  other.server().Get("/echo", echo(seenOnOther));
  origin.server().Get(
      "/same", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/echo"); });
  origin.server().Get("/elsewhere", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(other.baseUrl() + "/echo");
  });
  // Leads back to the same server and port, so the host name is the only thing that changes.
  origin.server().Get("/byname", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("http://localhost:" + std::to_string(origin.port()) + "/echo");
  });

  HttpRequest request = get(origin.baseUrl() + "/same");
  request.headers.set("Authorization", "Bearer secret");
  auto result = HttpClient().data(request);
  EXPECT_EQ(result.response.statusCode, 200);
  // The response carries the URL that finally answered, not the one requested.
  EXPECT_EQ(result.response.url, origin.baseUrl() + "/echo");
  EXPECT_EQ(seenOnOrigin, "Bearer secret");

  request.url = origin.baseUrl() + "/elsewhere";
  result = HttpClient().data(request);
  EXPECT_EQ(result.body, "ok");
  EXPECT_EQ(seenOnOther, "<none>") << "another port is another host";

  // Drops the value left by the first request, so that an empty string now means the redirect
  // never arrived.
  seenOnOrigin.clear();
  request.url = origin.baseUrl() + "/byname";
  result = HttpClient().data(request);
  EXPECT_EQ(result.body, "ok");
  EXPECT_EQ(seenOnOrigin, "<none>") << "another host name is another host";
}

TEST(HttpClientTest, WithoutFollowingARedirectIsTheAnswer) {
  LoopbackServer origin;
  LoopbackServer other;
  // Counts arrivals at the redirect's target, which shows directly whether a redirect was
  // followed.
  std::atomic<int> reachedOther = 0;
  other.server().Get("/echo", [&](const httplib::Request&, httplib::Response& response) {
    ++reachedOther;
    response.set_content("ok", "text/plain");
  });
  origin.server().Get("/moved", [&](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", other.baseUrl() + "/echo");
    response.set_header("X-Linked-Size", "777");
    response.set_content("moved", "text/plain");
  });
  origin.server().Get("/local", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/moved");
  });

  for (const char* method : {"GET", "HEAD"}) {
    SCOPED_TRACE(method);
    HttpRequest request = get(origin.baseUrl() + "/moved");
    request.method = method;
    request.followRedirects = false;
    request.headers.set("Authorization", "Bearer secret");
    RecordingDelegate delegate;
    const HttpResponse response = HttpClient().perform(request, delegate);
    EXPECT_EQ(response.statusCode, 302);
    EXPECT_EQ(response.headers.value("Location"), other.baseUrl() + "/echo");
    // This header exists only on the 302 itself and would be lost if the client went on to the
    // target.
    EXPECT_EQ(response.headers.value("X-Linked-Size"), "777");
    EXPECT_EQ(response.url, origin.baseUrl() + "/moved");
    EXPECT_EQ(delegate.heads, 1) << "the redirect's head is the final head";
    // A HEAD answer has no body, so only GET delivers the redirect's own text.
    EXPECT_EQ(delegate.body, std::string(method) == "GET" ? "moved" : "");

    // The method and `followRedirects = false` carry over from above; only the URL changes. The
    // Location comes back as sent, not resolved against the origin.
    request.url = origin.baseUrl() + "/local";
    EXPECT_EQ(HttpClient().data(request).response.headers.value("Location"), "/moved")
        << "a relative redirect is not followed either";
  }
  EXPECT_EQ(reachedOther, 0);

  // Two hops, from /local to /moved and on to the other server, which is therefore reached exactly
  // once.
  const auto followed = HttpClient().data(get(origin.baseUrl() + "/local"));
  EXPECT_EQ(followed.body, "ok") << "following stays the default";
  EXPECT_EQ(reachedOther, 1);
}

TEST(HttpClientTest, CancellationEndsAStalledTransferPromptly) {
  LoopbackServer server;
  server.server().Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(1000, "application/octet-stream",
                                  [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    // The handler promises 1000 bytes, sends 10 and then blocks
                                    // until the server shuts down, so the transfer can neither
                                    // finish nor fail by itself.
                                    if (offset == 0) return sink.write("0123456789", 10);
                                    while (!server.stopping()) std::this_thread::sleep_for(5ms);
                                    return false;
                                  });
  });

  std::stop_source stop;
  RecordingDelegate delegate;
  // The stop comes 50 ms after the ten bytes, when no data is flowing. It has to interrupt a
  // waiting transfer, as no further data callback would notice it.
  delegate.onData = [&] {
    std::thread([&] {
      std::this_thread::sleep_for(50ms);
      stop.request_stop();
    }).detach();
    return true;
  };
  const auto started = std::chrono::steady_clock::now();
  try {
    HttpClient().perform(get(server.baseUrl() + "/slow"), delegate, stop.get_token());
    FAIL() << "expected a cancellation";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.code(), HttpError::Code::cancelled);
  }
  // The hook's delay takes 50 ms of this, which leaves about 850 ms for the client to react.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms);
  EXPECT_EQ(delegate.body, "0123456789");
}

TEST(HttpClientTest, ReportsTransportFailuresWithTheirCodes) {
  LoopbackServer server;
  server.server().Get("/cut", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(1000, "application/octet-stream",
                                  [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    // Writes 7 of the 1000 promised bytes and gives up at the next
                                    // call, so the connection ends in the middle of the body.
                                    return offset == 0 && sink.write("partial", 7);
                                  });
  });
  server.server().Get("/ok", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("fine", "text/plain");
  });
  int closedPort = 0;
  {
    // The server is gone at the end of this block, leaving a port number on which it no longer
    // listens.
    LoopbackServer closed;
    closedPort = closed.port();
  }

  struct Case {
    std::string url;
    HttpError::Code code;
    bool refuseHead = false;
  };
  const Case cases[] = {
      {server.baseUrl() + "/cut", HttpError::Code::networkConnectionLost},
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/", HttpError::Code::cannotConnectToHost},
      {server.baseUrl() + "/ok", HttpError::Code::cancelled, true},
      {"ftp://127.0.0.1/file", HttpError::Code::unsupportedURL},
  };
  for (const auto& item : cases) {
    RecordingDelegate delegate;
    // Refusing the head makes the delegate return false, which must surface as `cancelled` even
    // though the server answered properly.
    delegate.acceptHead = !item.refuseHead;
    try {
      HttpClient().perform(get(item.url), delegate);
      // Unlike FAIL, this does not return from the test, so the remaining cases still run.
      ADD_FAILURE() << item.url << " should fail";
    } catch (const HttpError& error) {
      EXPECT_EQ(error.code(), item.code) << item.url << ": " << error.what();
    }
  }
}

TEST(HttpClientTest, UsesOnlyTheConfiguredProxy) {
  LoopbackServer proxy;
  std::string proxiedTarget;
  // A proxied request names the absolute URL as its target, so the handler has to match any path.
  proxy.server().Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
    proxiedTarget = request.target;
    response.set_content("via proxy", "text/plain");
  });
  LoopbackServer direct;
  direct.server().Get("/file", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("direct", "text/plain");
  });

  HttpClientConfiguration configuration;
  configuration.httpProxy = HttpProxy{"127.0.0.1", proxy.port()};
  // Names under `.invalid` never resolve in public DNS, so this answer can only have come through
  // the proxy.
  const auto viaProxy = HttpClient(configuration).data(get("http://hub.invalid/file"));
  EXPECT_EQ(viaProxy.body, "via proxy");
  EXPECT_EQ(proxiedTarget, "http://hub.invalid/file");

  // Proxy variables of the environment are not consulted.
  testing_support::ScopedEnvironment environment;
  environment.set("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()))
      .set("HTTP_PROXY", "http://127.0.0.1:" + std::to_string(proxy.port()));
  // Had the variables counted, the body would be `via proxy`.
  EXPECT_EQ(HttpClient().data(get(direct.baseUrl() + "/file")).body, "direct");
}

}  // namespace
}  // namespace platform
