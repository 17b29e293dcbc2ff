// How many cores the rest of the machine leaves to this process: the processor time every
// process spent over the last interval (from /proc/stat) less this process's own (its
// threads' spinning included), taken from the cores there are.
//
// A model call's threads wait for each other at every operator's end: while other processes
// hold the cores, threads beyond the free ones are preempted and stall the others, so a
// call runs faster on the free cores alone. Thread-safe.
#pragma once

#include <chrono>
#include <mutex>

namespace platform::detail {

// The cores left free (at least 1, at most `cores`) when the machine as a whole was busy
// for `machineBusySeconds` of processor time and this process for `ownBusySeconds` during
// `wallSeconds`; `cores` when the interval is empty.
int freeCoresOver(int cores, double machineBusySeconds, double ownBusySeconds, double wallSeconds);

class FreeCores {
 public:
  // The process-wide instance.
  static FreeCores& shared();

  // The cores left free over the interval since the previous reading, taken again when it
  // is older than 100 ms. All the cores before a first interval or when /proc/stat cannot
  // be read.
  int now();

 private:
  struct Sample {
    std::chrono::steady_clock::time_point time;
    double machineBusySeconds = 0;
    double ownBusySeconds = 0;
  };
  static bool sample(Sample& sample);

  std::mutex mutex_;
  bool havePrevious_ = false;
  Sample previous_;
  int free_ = 0;
};

}  // namespace platform::detail
