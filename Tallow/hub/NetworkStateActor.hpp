// The last known state of the machine's network path, behind the hub client's offline
// decision. Starts connected, not expensive, not constrained, and changes only through
// `update`. `shouldUseOfflineMode` answers false whenever CI_DISABLE_NETWORK_MONITOR is
// exactly "1", else the negation of `isConnected`. Thread-safe: the flags live under one
// mutex, and concurrent updates are last-writer-wins.
#pragma once

#include "platform/core/Mutex.hpp"

namespace tallow {

class NetworkStateActor {
 public:
  bool shouldUseOfflineMode() const;
  void update(bool connected, bool expensive, bool constrained);

 private:
  mutable platform::Mutex mutex_;
  bool isConnected_ QUEDRA_GUARDED_BY(mutex_) = true;
  bool isExpensive_ QUEDRA_GUARDED_BY(mutex_) = false;
  bool isConstrained_ QUEDRA_GUARDED_BY(mutex_) = false;
};

}  // namespace tallow
