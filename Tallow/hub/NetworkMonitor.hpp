// The machine's network state behind the hub client's offline decision. The state starts
// connected and changes only through `update` (the Linux layer has no path monitor the
// client could subscribe to); `shouldUseOfflineMode` answers false whenever
// CI_DISABLE_NETWORK_MONITOR is exactly "1", else the negation of `isConnected`.
// Thread-safe: the state lives under one mutex.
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

class NetworkMonitor {
 public:
  NetworkMonitor() { startMonitoring(); }
  static NetworkMonitor& shared();
  // Harmless to repeat.
  void startMonitoring() {}
  NetworkStateActor& state() { return state_; }

 private:
  NetworkStateActor state_;
};

}  // namespace tallow
