// Stop flags keyed by a UUID drawn for each decoding window. Operations run one at a time
// under the object's mutex; a missing key reads as false. Thread-safe.
#pragma once

#include <map>
#include <optional>

#include "platform/core/Mutex.hpp"
#include "platform/core/Uuid.hpp"

namespace tallow {

class EarlyStopActor {
 public:
  void set(bool value, const platform::Uuid& uuid);
  bool get(const platform::Uuid& uuid) const;
  // Deletes the entry and returns its flag; nothing when there was none.
  std::optional<bool> remove(const platform::Uuid& uuid);

 private:
  mutable platform::Mutex mutex_;
  std::map<platform::Uuid, bool> shouldStop_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace tallow
