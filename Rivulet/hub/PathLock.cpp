/*
 * Maps each normalised path to a weakly held mutex, which the constructor finds or creates under
 * the registry lock and then locks after releasing it, so waiting for one path does not hold up
 * the others.
 */
#include "Rivulet/hub/PathLock.hpp"

#include <map>
#include <string>

namespace rivulet {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<std::mutex>> locks;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

std::string keyFor(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  // “/a/./b/” and “/a/b” both end up as “/a/b”; symbolic links are not resolved.
  std::string key = absolute.lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

PathLock::PathLock(const std::filesystem::path& path) {
  {
    std::lock_guard lock(registry().mutex);
    auto& slot = registry().locks[keyFor(path)];
    mutex_ = slot.lock();
    if (!mutex_) {
      mutex_ = std::make_shared<std::mutex>();
      slot = mutex_;
    }
    // Forget the locks nobody holds any more.
    std::erase_if(registry().locks, [](const auto& entry) { return entry.second.expired(); });
  }
  mutex_->lock();
}

PathLock::~PathLock() { mutex_->unlock(); }

}  // namespace rivulet
