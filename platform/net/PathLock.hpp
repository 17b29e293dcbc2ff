// A process-wide lock per file-system path, so that two downloads into the same folder or
// file run one after the other instead of writing over each other. Keys are the absolute,
// lexically normalised paths. A PathLock is a scoped lock held by the thread that made it;
// not copyable. Locks of different paths are independent; thread-safe.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/core/Mutex.hpp"

namespace platform {

class PathLock {
 public:
  // Blocks until no other PathLock holds `path`.
  explicit PathLock(const std::filesystem::path& path);
  ~PathLock();
  PathLock(const PathLock&) = delete;
  PathLock& operator=(const PathLock&) = delete;

 private:
  std::shared_ptr<Mutex> mutex_;
};

}  // namespace platform
