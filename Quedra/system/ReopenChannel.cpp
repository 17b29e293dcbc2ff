/*
 * Carries a one-message exchange over a Unix stream socket. The listening side binds the socket,
 * then runs a thread that polls it together with an eventfd; each accepted peer is checked for its
 * user id, the handler runs, and only then is the answer sent. The requesting side connects and
 * counts as successful only when the full answer comes back. Destroying the channel signals the
 * eventfd and joins the thread before any descriptor is closed.
 */
#include "Quedra/system/ReopenChannel.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/Log.hpp"

namespace quedra {
namespace {

constexpr const char kAnswer[] = "shown\n";
// An owner that is alive answers at once; a hung one must not keep the new copy waiting.
constexpr int kAnswerMilliseconds = 5000;

const platform::Logger& logger() {
  static const platform::Logger instance("local.quedra.app", "instance");
  return instance;
}

// The path must leave room for a terminating zero, which the zero-initialised structure supplies.
// On Linux `sun_path` has 108 bytes, so a path of 107 bytes fits and one of 108 gives nullopt.
std::optional<sockaddr_un> addressOf(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket.native().size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, socket.c_str(), socket.native().size());
  return address;
}

// Whether the peer of a connected socket runs as this user.
bool sameUser(int descriptor) {
  // The kernel fills in these credentials for the connected peer, so they don't depend on anything
  // the peer sends.
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         credentials.uid == ::getuid();
}

}  // namespace

struct ReopenChannel::Impl {
  std::filesystem::path path;
  int listening = -1;
  int wake = -1;
  std::function<void()> handler;
  std::thread thread;

  // The order matters: the thread polls both descriptors and uses `handler`, so it must have ended
  // before they go away. A handler still running delays the join until it returns.
  ~Impl() {
    if (thread.joinable()) {
      // An eventfd takes writes of exactly eight bytes, hence the 64-bit integer.
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
      thread.join();
    }
    if (listening >= 0) {
      ::close(listening);
      ::unlink(path.c_str());
    }
    if (wake >= 0) ::close(wake);
  }

  void serve() {
    pollfd fds[2] = {{listening, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Checked before the socket, so a stop wins over a connection that is waiting at the same
      // moment.
      if (fds[1].revents & POLLIN) return;
      if (!(fds[0].revents & POLLIN)) continue;
      const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (sameUser(client)) {
        // Runs before the answer, so a requester that reads the answer knows the handler has
        // returned.
        handler();
        // Sends six bytes, without the string's terminating zero. MSG_NOSIGNAL turns a peer that
        // has already gone into an ignored error instead of a SIGPIPE that would end the process.
        [[maybe_unused]] const auto written = ::send(client, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
      }
      ::close(client);
    }
  }
};

ReopenChannel::ReopenChannel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ReopenChannel::~ReopenChannel() = default;

std::filesystem::path ReopenChannel::socketBeside(const std::filesystem::path& lockFile) {
  return lockFile.parent_path() / "instance.socket";
}

std::unique_ptr<ReopenChannel> ReopenChannel::listen(const std::filesystem::path& socket,
                                                     std::function<void()> handler) {
  const auto address = addressOf(socket);
  if (!address) {
    logger().error("The path " + socket.string() +
                   " is too long for a socket; starting Quedra again will not show this window");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->path = socket;
  impl->handler = std::move(handler);
  impl->listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  impl->wake = ::eventfd(0, EFD_CLOEXEC);
  if (impl->listening < 0 || impl->wake < 0) {
    logger().error(std::string("No socket for reopen requests: ") + std::strerror(errno));
    return nullptr;
  }
  // What a crashed owner left; nobody else listens while this process holds the lock.
  ::unlink(socket.c_str());
  if (::bind(impl->listening, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(impl->listening, 4) != 0) {
    logger().error("Could not listen on " + socket.string() + ": " + std::strerror(errno) +
                   "; starting Quedra again will not show this window");
    ::close(impl->listening);
    // Keeps the destructor from closing the descriptor a second time and from unlinking the path.
    impl->listening = -1;
    return nullptr;
  }
  // Started last, when every field it reads is set. The raw pointer stays valid because moving the
  // unique_ptr below doesn't move the Impl itself.
  impl->thread = std::thread([raw = impl.get()] { raw->serve(); });
  return std::unique_ptr<ReopenChannel>(new ReopenChannel(std::move(impl)));
}

bool ReopenChannel::request(const std::filesystem::path& socket) {
  const auto address = addressOf(socket);
  if (!address) return false;
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return false;
  std::string answer;
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
    pollfd fd{descriptor, POLLIN, 0};
    char buffer[16];
    // A stream may deliver the answer in pieces, such as "sho" and then "wn\n", so reading goes on
    // until six bytes have arrived, a wait times out or the peer closes.
    while (answer.size() < sizeof kAnswer - 1 && ::poll(&fd, 1, kAnswerMilliseconds) > 0) {
      const ssize_t length = ::recv(descriptor, buffer, sizeof buffer, 0);
      if (length <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(length));
    }
  }
  ::close(descriptor);
  // A peer that closes without answering, as the listener does for another user, leaves this empty
  // and the result false.
  return answer == kAnswer;
}

}  // namespace quedra
