#include "tests/support/http/LoopbackServer.hpp"

#include <chrono>
#include <stdexcept>

namespace testing_support {

LoopbackServer::LoopbackServer() {
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  // The socket listens from here on; early connections wait in its backlog.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() only reaches a server whose accept loop has begun.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackServer::disableAutomaticRanges(const httplib::Request& request) {
  // The request object is the server's own, not a constant; only its parsed ranges change.
  const_cast<httplib::Request&>(request).ranges.clear();
}

}  // namespace testing_support
