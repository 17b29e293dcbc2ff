/*
 * Counts the CPUs in the calling thread's affinity mask, falling back to the online count and
 * finally to 1.
 */
#include "Tallow/core/ConcurrencyUtilities.hpp"

#include <sched.h>
#include <unistd.h>

namespace tallow::ConcurrencyUtilities {

int activeProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace tallow::ConcurrencyUtilities
