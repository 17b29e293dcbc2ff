// The benchmark process's peak resident memory, for the figures beside the timings.
#pragma once

#include <sys/resource.h>

namespace quedra::bench {

// Highest resident set size so far, in MiB.
inline double peakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace quedra::bench
