/*
 * Takes microphone access to be granted when the audio server's local socket accepts a connection,
 * and denied otherwise. Both callbacks probe afresh on each call, so an answer follows a server
 * that has started or stopped since. The second one calls `done` before it returns.
 */
#include "Quedra/dictation/MicrophoneAccess.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace quedra {
namespace {

// The audio server's socket: $PULSE_SERVER when it names a local socket ("unix:/path" or a
// path), else $XDG_RUNTIME_DIR/pulse/native.
std::string serverSocket() {
  if (const char* server = std::getenv("PULSE_SERVER"); server && *server) {
    std::string text(server);
    // "unix:/tmp/p" gives "/tmp/p"; a value in neither form falls through to the runtime
    // directory.
    if (text.rfind("unix:", 0) == 0) return text.substr(5);
    if (text.front() == '/') return text;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/pulse/native";
  return "/run/user/" + std::to_string(::getuid()) + "/pulse/native";
}

bool audioServerAnswers() {
  const std::string path = serverSocket();
  sockaddr_un address{};
  // An exact fit is refused too, since the copy below needs one more byte for the terminating
  // zero.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answered;
}

}  // namespace

MicrophoneAccessing MicrophoneAccessing::production() {
  return {[] { return audioServerAnswers() ? MicrophoneAccess::granted : MicrophoneAccess::denied; },
          [](std::function<void(bool)> done) { done(audioServerAnswers()); }};
}

}  // namespace quedra
