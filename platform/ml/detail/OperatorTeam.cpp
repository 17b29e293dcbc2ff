#include "platform/ml/detail/OperatorTeam.hpp"

#include <omp.h>
#include <pthread.h>
#include <sched.h>

#include <vector>

#include "platform/core/ProcessorCores.hpp"

namespace platform::detail {
namespace {

// The size of the team this thread last spread; 0 when it has none spread.
thread_local int placedTeam = 0;

std::vector<int> cpusIn(const cpu_set_t& set) {
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

}  // namespace

void placeOperatorTeam(int threads) {
  // A team that grows or shrinks gains new threads or loses some: placed again.
  if (threads < 2 || threads == placedTeam) return;
  placedTeam = threads;
  cpu_set_t allowed;
  if (pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) != 0) return;
  // A core for each thread before a second hardware thread of any: the two threads of one core
  // share its arithmetic units.
  const std::vector<int> cpus = teamOrder(cpusIn(allowed), sched_getcpu());
  if (cpus.size() < 2) return;
#pragma omp parallel num_threads(threads)
  {
    const auto member = static_cast<std::size_t>(omp_get_thread_num());
    if (member > 0) {
      // Bound to one core the thread moves there at once; unbound again, it stays until the
      // scheduler has a reason to move it.
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpus[member % cpus.size()], &one);
      if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0)
        pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
    }
  }
}

void releaseOperatorTeam() {
  // libgomp's soft pause ends the calling thread's team threads and takes them out of its
  // count of threads it manages.
  omp_pause_resource_all(omp_pause_soft);
  placedTeam = 0;
}

}  // namespace platform::detail
