// How many cores the rest of the machine leaves to this process, from a recent reading:
// the processor time every process spent on the processors this one may run on over the last
// interval (from /proc/stat) less this process's own (its threads' spinning included), taken from the cores
// there are. When the previous reading is too old for its interval to say anything about now (the first call
// after a pause), the run queue at this moment is read instead: the threads ready to run on
// the processors this process may run on, less its own.
//
// A model call's threads wait for each other at every operator's end: while other processes
// hold the cores, threads beyond the free ones are preempted and stall the others, so a
// call runs faster on the free cores alone. Thread-safe.
#pragma once

#include <chrono>
#include <functional>
#include <istream>
#include <mutex>
#include <optional>
#include <string>

namespace platform::detail {

// The cores left free (at least 1, at most `cores`) when the machine as a whole was busy
// for `machineBusySeconds` of processor time and this process for `ownBusySeconds` during
// `wallSeconds`; `cores` when the interval is empty.
int freeCoresOver(int cores, double machineBusySeconds, double ownBusySeconds, double wallSeconds);

// The cores left free (at least 1, at most `cores`) when `runnable` threads of the machine
// are ready to run, `ownRunnable` of them this process's.
int freeCoresAmong(int cores, int runnable, int ownRunnable);

// What /proc/stat (its text in `stat`) says of the processors N for which `allowed(N)` holds:
// their busy time in clock ticks (user, nice, system, irq, softirq and steal of their "cpuN"
// lines), and the machine's threads ready to run ("procs_running"), and whether every processor
// listed is allowed. Processors outside a process's affinity (taskset, a container's cpuset) are
// busy with work that takes none of its cores. None when no allowed processor has a line.
struct ProcessorStat {
  double busyTicks = 0;
  int runnable = 0;
  bool everyProcessorAllowed = true;
};
std::optional<ProcessorStat> readProcessorStat(std::istream& stat, const std::function<bool(int)>& allowed);

// Whether a thread whose /proc/<pid>/task/<tid>/stat line is `line` is running or ready to run
// ("R") on a processor N for which `allowed(N)` holds (the one it last ran on). The machine's
// run queue counts threads on every processor; a process confined to some of them counts these.
bool runnableOn(const std::string& line, const std::function<bool(int)>& allowed);

class FreeCores {
 public:
  // One reading of the machine.
  struct Sample {
    std::chrono::steady_clock::time_point time;
    double machineBusySeconds = 0;
    double ownBusySeconds = 0;
    int runnable = 0;     // threads of the machine running or ready to run now
    int ownRunnable = 0;  // of them, this process's
  };
  // A reading taken at `time`, or none when the system's figures cannot be read; the run queue
  // (`runnable`, `ownRunnable`) is read only when `withRunQueue` asks for it.
  using Sampler =
      std::function<std::optional<Sample>(std::chrono::steady_clock::time_point time, bool withRunQueue)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Readings of this machine, over its physical cores.
  FreeCores();
  // Readings from `sampler` at the times `clock` gives, over `cores` cores.
  FreeCores(int cores, Clock clock, Sampler sampler);

  // The process-wide instance.
  static FreeCores& shared();

  // The cores left free: over the interval since the previous reading when that is between
  // 100 ms and 1 s old, the last answer when it is younger, else from the run queue now.
  // All the cores when the system's figures cannot be read.
  int now();
  // The cores no thread of another process is ready to run on now, running or waiting, from
  // the run queue at this moment (the interval reading is left as it is). Unlike `now`, not
  // fooled by this process's threads above normal priority: while they keep the others off
  // the cores, the others' processor time drops to nothing, but their threads still wait.
  // All the cores when the system's figures cannot be read.
  int unwantedNow();

 private:
  static std::optional<Sample> sampleThisMachine(std::chrono::steady_clock::time_point time,
                                                 bool withRunQueue);

  const int cores_;
  const Clock clock_;
  const Sampler sampler_;
  std::mutex mutex_;
  std::optional<Sample> previous_;
  int free_ = 0;
};

}  // namespace platform::detail
