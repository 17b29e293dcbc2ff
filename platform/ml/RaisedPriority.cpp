#include "platform/ml/RaisedPriority.hpp"

#include <omp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/core/ProcessorCores.hpp"

namespace platform {
namespace {

// The niceness of thread `thread` (0: the caller); none when it cannot be read.
std::optional<int> nicenessOf(pid_t thread) {
  errno = 0;
  const int niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
  if (errno != 0) return std::nullopt;
  return niceness;
}

// Puts every thread of this process at `from` to `to` (a higher niceness: always allowed).
void lowerThreadsAt(int from, int to) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
    pid_t thread = 0;
    const std::string name = entry.path().filename().string();
    const auto [end, problem] = std::from_chars(name.data(), name.data() + name.size(), thread);
    if (problem != std::errc()) continue;
    if (nicenessOf(thread) == from) (void)setpriority(PRIO_PROCESS, static_cast<id_t>(thread), to);
  }
}

}  // namespace

RaisedPriority::RaisedPriority(int niceness, Raise raise) : niceness_(niceness) {
  normal_ = nicenessOf(0).value_or(0);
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
    if (omp_get_thread_num() != 0 && nicenessOf(thread) != niceness_ && !raise(thread, niceness_))
      all = false;
  }
  raised_ = all;
  if (!raised_) restore();
}

RaisedPriority::~RaisedPriority() {
  if (raised_) restore();
}

void RaisedPriority::restore() { lowerThreadsAt(niceness_, normal_); }

bool RaisedPriority::raiseBySetpriority(pid_t thread, int niceness) {
  return setpriority(PRIO_PROCESS, static_cast<id_t>(thread), niceness) == 0;
}

bool runsAboveNormalPriority() { return nicenessOf(0).value_or(0) < 0; }

}  // namespace platform
