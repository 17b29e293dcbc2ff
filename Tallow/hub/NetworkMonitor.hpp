// Watches the machine's network path and keeps the last known state in a
// NetworkStateActor. Linux publishes the path as route tables and interface states: the
// monitor reads them when monitoring starts and again whenever the kernel announces a link
// or route change on a netlink socket, which a watcher thread of the monitor's own waits
// on (when no such socket can be opened it reads them every 30 seconds instead).
//
// Thread-safe: startMonitoring may be called from any thread, any number of times; the
// state is the actor's. The destructor stops and joins the watcher, so no update reaches a
// destroyed monitor.
#pragma once

#include <mutex>
#include <thread>

#include "Tallow/hub/NetworkStateActor.hpp"
#include "Tallow/hub/detail/NetworkPath.hpp"

namespace tallow {

class NetworkMonitor {
 public:
  // Starts monitoring the machine's own route tables.
  NetworkMonitor();
  // Starts monitoring with the path read from `sources` (tests use sample files).
  explicit NetworkMonitor(detail::NetworkPathSources sources);
  ~NetworkMonitor();
  NetworkMonitor(const NetworkMonitor&) = delete;
  NetworkMonitor& operator=(const NetworkMonitor&) = delete;

  // The process-wide monitor, created and started on first use; lives until the process ends.
  static NetworkMonitor& shared();

  // Reads the path into the state now and makes sure the watcher runs. Repeating it only
  // reads the path again: there is never more than one watcher.
  void startMonitoring();
  NetworkStateActor& state() { return state_; }
  // True while the watcher thread runs.
  bool isWatching() const;

 private:
  void refresh();
  void watch(std::stop_token stop, int kernel, int wake);

  const detail::NetworkPathSources sources_;
  NetworkStateActor state_;
  mutable std::mutex startMutex_;
  int wakeFd_ = -1;       // eventfd that ends the watcher's wait; guarded by startMutex_
  int kernelFd_ = -1;     // netlink socket, or -1; guarded by startMutex_
  std::jthread watcher_;  // guarded by startMutex_
};

}  // namespace tallow
