/*
 * Each operation holds the mutex throughout, and an entry stays in the map until remove erases it.
 */
#include "Tallow/core/EarlyStopActor.hpp"

namespace tallow {

void EarlyStopActor::set(bool value, const platform::Uuid& uuid) {
  platform::MutexLock lock(mutex_);
  shouldStop_[uuid] = value;
}

bool EarlyStopActor::get(const platform::Uuid& uuid) const {
  platform::MutexLock lock(mutex_);
  const auto found = shouldStop_.find(uuid);
  return found != shouldStop_.end() && found->second;
}

std::optional<bool> EarlyStopActor::remove(const platform::Uuid& uuid) {
  platform::MutexLock lock(mutex_);
  const auto found = shouldStop_.find(uuid);
  if (found == shouldStop_.end()) return std::nullopt;
  // Read before the erase invalidates the iterator; a stored false is returned as false, not as
  // nothing.
  const bool flag = found->second;
  shouldStop_.erase(found);
  return flag;
}

}  // namespace tallow
