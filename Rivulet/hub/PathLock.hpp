// A process-wide lock per file-system path, so that two downloads into the same folder or
// file run one after the other instead of writing over each other. Keys are the absolute,
// lexically normalised paths. A PathLock is a scoped lock; not copyable.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

namespace rivulet {

class PathLock {
 public:
  // Blocks until no other PathLock holds `path`.
  explicit PathLock(const std::filesystem::path& path);
  ~PathLock();
  PathLock(const PathLock&) = delete;
  PathLock& operator=(const PathLock&) = delete;

 private:
  std::shared_ptr<std::mutex> mutex_;
};

}  // namespace rivulet
