// The processor time the benchmark process has used and the machine's load, for the
// figures beside the timings.
#pragma once

#include <sys/resource.h>

#include <fstream>

namespace quedra::bench {

// User and system time of every thread of the process so far, in seconds.
inline double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The machine's load average over the last minute, 0 where it cannot be read.
inline double oneMinuteLoad() {
  std::ifstream file("/proc/loadavg");
  double load = 0;
  file >> load;
  return load;
}

}  // namespace quedra::bench
