#include "platform/ml/RaisedPriority.hpp"

#include <omp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>

#include "platform/core/ProcessThreads.hpp"
#include "platform/core/ProcessorCores.hpp"
#include "platform/ml/ModelCallThreads.hpp"

namespace platform {

RaisedPriority::RaisedPriority(int niceness, Raise raise) : niceness_(niceness) {
  normal_ = threadNiceness().value_or(0);
  if (niceness_ >= normal_) return;
  if (!raise(gettid(), niceness_)) return;
  // The operator threads the calls will run on: OpenMP keeps a team per calling thread and
  // reuses its threads from call to call, and a call takes at most a thread per core, so
  // every thread a call may take is raised now. Threads made from here on inherit the
  // raised niceness.
  std::atomic<bool> all = true;
#pragma omp parallel num_threads(physicalCores())
  {
    const pid_t thread = gettid();
    if (omp_get_thread_num() != 0 && threadNiceness(thread) != niceness_ && !raise(thread, niceness_))
      all = false;
  }
  raised_ = all;
  if (!raised_) restore();
}

RaisedPriority::~RaisedPriority() {
  if (raised_) restore();
}

// Every thread of this process at the raised niceness goes back (a higher niceness: always
// allowed).
void RaisedPriority::restore() { (void)moveThreadsAt(niceness_, normal_, raiseBySetpriority); }

bool RaisedPriority::raiseBySetpriority(pid_t thread, int niceness) {
  return setpriority(PRIO_PROCESS, static_cast<id_t>(thread), niceness) == 0;
}

bool RaisedPriority::othersHoldCores() {
  // Right after this process's raised threads ran (early windows of a recording that fell
  // behind), the others got no processor time in the last interval, so that reading finds the
  // machine quiet: their threads waiting in the run queue say otherwise.
  return freeCores() < physicalCores() || unwantedCores() < physicalCores();
}

std::optional<RaisedPriority> RaisedPriority::whileOthersHoldCores(const Raise& raise) {
  if (!raise || !othersHoldCores()) return std::nullopt;
  return std::optional<RaisedPriority>(std::in_place, kNiceness, raise);
}

bool runsAboveNormalPriority() { return threadNiceness().value_or(0) < 0; }

}  // namespace platform
