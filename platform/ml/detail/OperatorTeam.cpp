#include "platform/ml/detail/OperatorTeam.hpp"

#include <omp.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "platform/core/ProcessThreads.hpp"
#include "platform/core/ProcessorCores.hpp"

namespace platform::detail {
namespace {

// The size of the team this thread last spread; 0 when it has none spread.
thread_local int placedTeam = 0;
// The holds beside it then (HeldThreads::generation).
thread_local std::uint64_t placedGeneration = 0;

// The threads holding a core beside the calls of others.
struct HeldThreads {
  std::mutex mutex;
  std::multiset<pid_t> threads;
  // Counts every hold and release; read without the lock on every call, so that where the
  // held threads run is read from /proc only when they changed.
  std::atomic<std::uint64_t> generation{0};
};

HeldThreads& heldThreads() {
  static HeldThreads held;
  return held;
}

std::vector<int> cpusIn(const cpu_set_t& set) {
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

}  // namespace

std::vector<int> processorsHeldBeside() {
  HeldThreads& held = heldThreads();
  std::vector<int> processors;
  const pid_t self = gettid();
  std::lock_guard<std::mutex> lock(held.mutex);
  for (const pid_t thread : held.threads) {
    if (thread == self) continue;
    if (const std::optional<int> processor = threadProcessor(thread)) processors.push_back(*processor);
  }
  std::sort(processors.begin(), processors.end());
  processors.erase(std::unique(processors.begin(), processors.end()), processors.end());
  return processors;
}

void holdCoreOf(pid_t thread) {
  HeldThreads& held = heldThreads();
  std::lock_guard<std::mutex> lock(held.mutex);
  held.threads.insert(thread);
  held.generation.fetch_add(1, std::memory_order_relaxed);
}

void releaseCoreOf(pid_t thread) {
  HeldThreads& held = heldThreads();
  std::lock_guard<std::mutex> lock(held.mutex);
  if (const auto entry = held.threads.find(thread); entry != held.threads.end()) held.threads.erase(entry);
  held.generation.fetch_add(1, std::memory_order_relaxed);
}

void placeOperatorTeam(int threads) {
  if (threads < 2) return;
  // A team that grows or shrinks gains new threads or loses some: placed again; so is one
  // placed before a core was held or released beside it.
  const std::uint64_t generation = heldThreads().generation.load(std::memory_order_relaxed);
  if (threads == placedTeam && generation == placedGeneration) return;
  placedTeam = threads;
  placedGeneration = generation;
  const std::vector<int> held = processorsHeldBeside();
  cpu_set_t allowed;
  if (pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) != 0) return;
  // A core for each thread before a second hardware thread of any: the two threads of one core
  // share its arithmetic units. Cores held beside come after every other.
  const int current = sched_getcpu();
  std::vector<int> cpus = teamOrder(cpusIn(allowed), current);
  const auto isHeld = [&held](int cpu) { return std::binary_search(held.begin(), held.end(), cpu); };
  std::stable_partition(cpus.begin(), cpus.end(), [&](int cpu) { return !isHeld(cpu); });
  if (cpus.size() < 2) return;
  // The calling thread stays where it runs, unless that core is held.
  const bool moveCaller = isHeld(current);
#pragma omp parallel num_threads(threads)
  {
    const auto member = static_cast<std::size_t>(omp_get_thread_num());
    if (member > 0 || moveCaller) {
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
