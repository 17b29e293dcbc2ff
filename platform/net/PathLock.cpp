#include "platform/net/PathLock.hpp"

#include <map>
#include <string>

#include "platform/core/ThreadAnnotations.hpp"

namespace platform {
namespace {

struct Registry {
  Mutex mutex;
  std::map<std::string, std::weak_ptr<Mutex>> locks QUEDRA_GUARDED_BY(mutex);
};

Registry& registry() {
  static Registry instance;
  return instance;
}

std::string keyFor(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  std::string key = absolute.lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

std::shared_ptr<Mutex> mutexFor(const std::filesystem::path& path) {
  Registry& shared = registry();
  MutexLock lock(shared.mutex);
  auto& slot = shared.locks[keyFor(path)];
  std::shared_ptr<Mutex> mutex = slot.lock();
  if (!mutex) {
    mutex = std::make_shared<Mutex>();
    slot = mutex;
  }
  // Forget the locks nobody holds any more.
  std::erase_if(shared.locks, [](const auto& entry) { return entry.second.expired(); });
  return mutex;
}

}  // namespace

// The path's mutex is chosen at run time and held past the constructor: the analysis
// cannot follow it.
PathLock::PathLock(const std::filesystem::path& path) QUEDRA_NO_THREAD_SAFETY_ANALYSIS
    : mutex_(mutexFor(path)) {
  mutex_->lock();
}

PathLock::~PathLock() QUEDRA_NO_THREAD_SAFETY_ANALYSIS { mutex_->unlock(); }

}  // namespace platform
