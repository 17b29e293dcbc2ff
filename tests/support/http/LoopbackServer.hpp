// An HTTP server on 127.0.0.1 for tests: listens on a free port from construction until
// destruction, serving the handlers registered through `server()` on worker threads.
#pragma once

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

namespace testing_support {

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Register handlers here; registering while requests run is not supported.
  httplib::Server& server() { return server_; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string baseUrl() const;

  // True once the destructor began: long-running handlers poll it to end early.
  bool stopping() const { return stopping_.load(); }

  // Makes httplib send a handler's status and body as they are: it would otherwise cut the
  // body to the request's Range even for a 200 answer.
  static void disableAutomaticRanges(const httplib::Request& request);

 private:
  httplib::Server server_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace testing_support
