#include "platform/net/FileLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/core/CancellationError.hpp"
#include "platform/core/Error.hpp"

namespace platform {
namespace {

// How often a waiter asks again. flock has no wait that a stop request can end, and an
// install holds the lock for minutes: a tenth of a second is nothing beside that.
constexpr std::chrono::milliseconds kRetryInterval{100};

void pause(const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  woken.wait_for(lock, stop, kRetryInterval, [] { return false; });
  if (stop.stop_requested()) throw CancellationError();
}

// The locked descriptor is still the file at `path`, not one a holder removed on release.
bool isCurrent(int descriptor, const std::filesystem::path& path) {
  struct stat held {};
  struct stat named {};
  if (::fstat(descriptor, &held) != 0) return false;
  if (::stat(path.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

FileLock::FileLock(std::filesystem::path path, std::stop_token stop) : path_(std::move(path)) {
  for (;;) {
    if (stop.stop_requested()) throw CancellationError();
    const int descriptor = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) throw PosixError::fromErrno("open", path_.string());
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        const PosixError error = PosixError::fromErrno("flock", path_.string());
        ::close(descriptor);
        throw error;
      }
      waited_ = true;
      try {
        pause(stop);
      } catch (...) {
        ::close(descriptor);
        throw;
      }
    }
    if (isCurrent(descriptor, path_)) {
      descriptor_ = descriptor;
      return;
    }
    ::close(descriptor);  // released and removed while this one waited: lock the new file
  }
}

FileLock::~FileLock() {
  // Removed while still held, so no one locks the old file after this one lets go.
  ::unlink(path_.c_str());
  ::close(descriptor_);
}

}  // namespace platform
