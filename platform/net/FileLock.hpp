// An exclusive lock shared by every process of the machine: flock(2) on a lock file, so that
// two programs installing into one folder take turns, and a holder that is killed releases
// the lock with its last descriptor. The file exists only while someone holds it: the
// holder removes it on release, and a waiter that locked a file removed meanwhile opens the
// new one and waits again. Two FileLocks of one path in one process exclude each other too
// (each opens the file anew); a thread must not take a path it already holds. Not copyable;
// thread-compatible, held by the scope that made it.
#pragma once

#include <filesystem>
#include <stop_token>

namespace platform {

class FileLock {
 public:
  // Blocks until this object holds the lock of `path` (its folder must exist). Throws
  // CancellationError when `stop` is requested first, PosixError when the file cannot be
  // created or locked.
  explicit FileLock(std::filesystem::path path, std::stop_token stop = {});
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Whether another holder had it when this one asked: the caller may find its work done.
  bool waited() const noexcept { return waited_; }

 private:
  std::filesystem::path path_;
  int descriptor_ = -1;
  bool waited_ = false;
};

}  // namespace platform
