/*
 * Sums user and system time over all threads of the process: 2 s 500000 µs plus 1 s gives 3.5; a
 * failed reading gives 0.
 */
#include "Quedra/modes/CpuClock.hpp"

#include <sys/resource.h>

namespace quedra::LivePreviewBench {

double cpuSeconds() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<double>(usage.ru_utime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec) / 1'000'000.0 +
         static_cast<double>(usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_stime.tv_usec) / 1'000'000.0;
}

}  // namespace quedra::LivePreviewBench
