/*
 * Claims a file lock that marks the one running instance, and ties it to an object's lifetime.
 * acquire() prepares the folder, opens the file and tries the lock; only success wraps the
 * descriptor in an InstanceOwnership, whose destructor releases it. The shared pointer therefore
 * has to be kept for as long as the claim should last.
 */
#include "Quedra/system/InstanceOwnership.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/core/Paths.hpp"

namespace quedra {

std::filesystem::path InstanceOwnership::defaultLockURL() {
  return platform::paths::applicationSupport() / "Quedra" / "instance.lock";
}

InstanceOwnership::Acquisition InstanceOwnership::acquire(const std::filesystem::path& file) {
  const auto folder = file.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return Failed{"Quedra could not prepare " + folder.string() + ": " + error.message() +
                  ". Check that the folder exists and is writable, then open Quedra again."};
  }
  int descriptor;
  do {
    // O_CLOEXEC keeps the descriptor out of programs started later; an inherited copy would share
    // the lock and could hold it after this process ends.
    descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return Failed{"Quedra could not open " + file.string() + ": " + std::strerror(errno) +
                  ". Check that the file is writable, then open Quedra again."};
  }
  int result;
  do {
    result = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return Acquired{std::shared_ptr<InstanceOwnership>(new InstanceOwnership(descriptor))};
  // Saved before close(), which may overwrite errno.
  const int code = errno;
  ::close(descriptor);
  // With LOCK_NB this code means another open of the file holds the lock.
  if (code == EWOULDBLOCK) return AlreadyRunning{};
  return Failed{"Quedra could not claim " + file.string() + ": " + std::strerror(code) +
                ". Quit any other copy of Quedra, then open it again."};
}

InstanceOwnership::~InstanceOwnership() {
  if (descriptor_ < 0) return;
  ::flock(descriptor_, LOCK_UN);
  ::close(descriptor_);
}

}  // namespace quedra
