#include "platform/ml/detail/FreeCores.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/ProcessThreads.hpp"
#include "platform/core/ProcessorCores.hpp"

namespace platform::detail {
namespace {

// Readings closer together than this would count clock ticks, not load.
constexpr std::chrono::milliseconds kInterval{100};
// An interval longer than this says how busy the machine was, not how busy it is.
constexpr std::chrono::seconds kFreshness{1};

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// The threads of the process folder `process` (/proc/<pid>) running or ready to run on an
// allowed processor.
int runnableThreadsOf(const std::filesystem::path& process, const std::function<bool(int)>& allowed) {
  int running = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(process / "task", error)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    if (std::getline(stat, line) && runnableOn(line, allowed)) ++running;
  }
  return running;
}

// Threads running or ready to run: this process's, and with `machine`, those of every process
// on the processors this one may run on. That walk of every thread is taken only when the
// process is confined to some processors; the kernel's count serves otherwise.
struct RunnableThreads {
  int machine = 0;
  int own = 0;
};
RunnableThreads runnableThreads(bool machine) {
  if (!machine) return {.own = runnableThreadsOf("/proc/self", [](int) { return true; })};
  const std::string self = std::to_string(::getpid());
  RunnableThreads threads;
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const int running = runnableThreadsOf(process.path(), mayRunOn);
    threads.machine += running;
    if (name == self) threads.own = running;
  }
  return threads;
}

}  // namespace

int freeCoresOver(int cores, double machineBusySeconds, double ownBusySeconds, double wallSeconds) {
  if (wallSeconds <= 0) return cores;
  const double others = std::max(0.0, machineBusySeconds - ownBusySeconds) / wallSeconds;
  const auto free = static_cast<int>(std::lround(static_cast<double>(cores) - others));
  return std::clamp(free, 1, cores);
}

int freeCoresAmong(int cores, int runnable, int ownRunnable) {
  return std::clamp(cores - std::max(0, runnable - ownRunnable), 1, cores);
}

std::optional<ProcessorStat> readProcessorStat(std::istream& stat, const std::function<bool(int)>& allowed) {
  ProcessorStat reading;
  bool anyProcessor = false;
  std::string line;
  while (std::getline(stat, line)) {
    // "cpuN user nice system idle iowait irq softirq steal ..."; the "cpu" line sums them all.
    if (line.rfind("cpu", 0) == 0 && line.size() > 3 && std::isdigit(static_cast<unsigned char>(line[3]))) {
      std::istringstream fields(line.substr(3));
      int cpu = -1;
      double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
      if (!(fields >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal)) continue;
      if (!allowed(cpu)) {
        reading.everyProcessorAllowed = false;
        continue;
      }
      reading.busyTicks += user + nice + system + irq + softirq + steal;
      anyProcessor = true;
    } else if (line.rfind("procs_running ", 0) == 0) {
      std::istringstream(line.substr(14)) >> reading.runnable;
    }
  }
  if (!anyProcessor) return std::nullopt;
  return reading;
}

bool runnableOn(const std::string& line, const std::function<bool(int)>& allowed) {
  const std::optional<ThreadPlace> place = threadPlaceIn(line);
  // A line without a processor (an older kernel): count it.
  return place && place->state == 'R' && (!place->processor || allowed(*place->processor));
}

FreeCores::FreeCores() : FreeCores(physicalCores(), std::chrono::steady_clock::now, sampleThisMachine) {}

FreeCores::FreeCores(int cores, Clock clock, Sampler sampler)
    : cores_(std::max(1, cores)), clock_(std::move(clock)), sampler_(std::move(sampler)) {}

FreeCores& FreeCores::shared() {
  static FreeCores instance;
  return instance;
}

std::optional<FreeCores::Sample> FreeCores::sampleThisMachine(std::chrono::steady_clock::time_point time,
                                                              bool withRunQueue) {
  std::ifstream stat("/proc/stat");
  const std::optional<ProcessorStat> processors = readProcessorStat(stat, mayRunOn);
  if (!processors) return std::nullopt;
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  Sample sample;
  sample.time = time;
  sample.machineBusySeconds = processors->busyTicks / ticks;
  sample.ownBusySeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  if (withRunQueue) {
    const RunnableThreads threads = runnableThreads(!processors->everyProcessorAllowed);
    sample.runnable = processors->everyProcessorAllowed ? processors->runnable : threads.machine;
    sample.ownRunnable = std::max(threads.own, 1);  // the calling thread is
  }
  return sample;
}

int FreeCores::now() {
  const std::lock_guard lock(mutex_);
  const auto time = clock_();
  const auto age = previous_ ? time - previous_->time : std::chrono::steady_clock::duration::max();
  if (age < kInterval) return free_;
  const bool fresh = age <= kFreshness;
  const std::optional<Sample> current = sampler_(time, !fresh);
  if (!current) return cores_;
  if (fresh) {
    free_ = freeCoresOver(cores_, current->machineBusySeconds - previous_->machineBusySeconds,
                          current->ownBusySeconds - previous_->ownBusySeconds,
                          std::chrono::duration<double>(age).count());
  } else {
    free_ = freeCoresAmong(cores_, current->runnable, current->ownRunnable);
  }
  previous_ = current;
  return free_;
}

int FreeCores::unwantedNow() {
  const std::optional<Sample> current = sampler_(clock_(), true);
  if (!current) return cores_;
  return freeCoresAmong(cores_, current->runnable, current->ownRunnable);
}

}  // namespace platform::detail
