#include "platform/ml/detail/FreeCores.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

namespace platform::detail {
namespace {

constexpr std::chrono::milliseconds kInterval{100};

int hardwareCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

}  // namespace

int freeCoresOver(int cores, double machineBusySeconds, double ownBusySeconds, double wallSeconds) {
  if (wallSeconds <= 0) return cores;
  const double others = std::max(0.0, machineBusySeconds - ownBusySeconds) / wallSeconds;
  const auto free = static_cast<int>(std::lround(static_cast<double>(cores) - others));
  return std::clamp(free, 1, cores);
}

FreeCores& FreeCores::shared() {
  static FreeCores instance;
  return instance;
}

bool FreeCores::sample(Sample& sample) {
  // "cpu user nice system idle iowait irq softirq steal ..." in clock ticks.
  std::ifstream stat("/proc/stat");
  std::string label;
  double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
  if (!(stat >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal) ||
      label != "cpu") {
    return false;
  }
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  sample.time = std::chrono::steady_clock::now();
  sample.machineBusySeconds = (user + nice + system + irq + softirq + steal) / ticks;
  sample.ownBusySeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return true;
}

int FreeCores::now() {
  const std::lock_guard lock(mutex_);
  const int cores = hardwareCores();
  if (havePrevious_ && std::chrono::steady_clock::now() - previous_.time < kInterval) return free_;
  Sample current;
  if (!sample(current)) return cores;
  free_ = havePrevious_ ? freeCoresOver(cores, current.machineBusySeconds - previous_.machineBusySeconds,
                                        current.ownBusySeconds - previous_.ownBusySeconds,
                                        std::chrono::duration<double>(current.time - previous_.time).count())
                        : cores;
  previous_ = current;
  havePrevious_ = true;
  return free_;
}

}  // namespace platform::detail
