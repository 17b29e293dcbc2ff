#include "Tallow/hub/NetworkMonitor.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace tallow {
namespace {

constexpr int kFallbackPollMilliseconds = 30'000;

// A netlink socket subscribed to link and route changes, or -1 when the system refuses one.
int openKernelSocket() {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return -1;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads every pending message: their content does not matter, only that something changed.
void drain(int fd) {
  char buffer[8192];
  while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

NetworkMonitor::NetworkMonitor() : NetworkMonitor(detail::NetworkPathSources{}) {}

NetworkMonitor::NetworkMonitor(detail::NetworkPathSources sources) : sources_(std::move(sources)) {
  startMonitoring();
}

NetworkMonitor::~NetworkMonitor() {
  std::lock_guard lock(startMutex_);
  if (watcher_.joinable()) {
    watcher_.request_stop();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    watcher_.join();
  }
  if (kernelFd_ >= 0) ::close(kernelFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

NetworkMonitor& NetworkMonitor::shared() {
  static NetworkMonitor* instance = new NetworkMonitor();
  return *instance;
}

void NetworkMonitor::startMonitoring() {
  refresh();
  std::lock_guard lock(startMutex_);
  if (watcher_.joinable()) return;
  if (wakeFd_ < 0) wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) return;  // no watcher; the state read above stays
  if (kernelFd_ < 0) kernelFd_ = openKernelSocket();
  watcher_ = std::jthread(
      [this, kernel = kernelFd_, wake = wakeFd_](std::stop_token stop) { watch(stop, kernel, wake); });
}

bool NetworkMonitor::isWatching() const {
  std::lock_guard lock(startMutex_);
  return watcher_.joinable();
}

void NetworkMonitor::refresh() {
  const detail::NetworkPath path = detail::readNetworkPath(sources_);
  state_.update(path.satisfied, path.expensive, path.constrained);
}

void NetworkMonitor::watch(std::stop_token stop, int kernel, int wake) {
  pollfd waits[2] = {{wake, POLLIN, 0}, {kernel, POLLIN, 0}};
  const nfds_t count = kernel >= 0 ? 2 : 1;
  const int timeout = kernel >= 0 ? -1 : kFallbackPollMilliseconds;
  while (!stop.stop_requested()) {
    const int ready = ::poll(waits, count, timeout);
    if (stop.stop_requested()) return;
    if (ready < 0) continue;  // interrupted by a signal
    // Reading also clears an overflow error, after which the tables are read afresh anyway.
    if (ready > 0 && count == 2 && (waits[1].revents & (POLLIN | POLLERR))) drain(kernel);
    refresh();
  }
}

}  // namespace tallow
