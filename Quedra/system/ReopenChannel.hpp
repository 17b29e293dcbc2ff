// How a second copy of the application asks the running one to show its window: the
// owner of the instance lock listens on a Unix socket in the lock's folder
// ("instance.socket"), and a copy that finds the lock taken connects to it. A connection
// from this user is the whole request; the owner answers "shown\n" and closes it.
//
// Only the lock's owner listens, so it may remove a socket a crashed owner left behind.
// Thread-safe: the listener's handler runs on the listener's own thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace quedra {

class ReopenChannel {
 public:
  // The socket beside `lockFile`.
  static std::filesystem::path socketBeside(const std::filesystem::path& lockFile);

  // Listens on `socket` (replacing any file there) and calls `handler` once per request,
  // on a thread of its own; it must not block. nullptr when the socket cannot be made
  // (the reason is logged): a second copy then cannot reach this one.
  static std::unique_ptr<ReopenChannel> listen(const std::filesystem::path& socket,
                                               std::function<void()> handler);

  // Asks the owner listening on `socket` to show its window; true once it answered.
  // Waits at most a few seconds for an owner that does not answer.
  static bool request(const std::filesystem::path& socket);

  // Stops listening and removes the socket.
  ~ReopenChannel();
  ReopenChannel(const ReopenChannel&) = delete;
  ReopenChannel& operator=(const ReopenChannel&) = delete;

 private:
  struct Impl;
  explicit ReopenChannel(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quedra
