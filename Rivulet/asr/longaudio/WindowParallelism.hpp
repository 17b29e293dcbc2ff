// How many windows of long audio to decode at once, and on how many operator threads each:
// the free cores shared out so that the windows are done soonest. Windows decoded side by
// side do not wait for each other, while the threads of one call wait for each other at
// every operator's end; so several windows on fewer threads each beat one window on all of
// them, unless the last round would leave cores idle.
#pragma once

#include <cstdint>

namespace rivulet {

struct WindowParallelism {
  std::int64_t windowsAtOnce = 1;
  int threadsEach = 1;

  // For `windows` windows of equal length, at most `maxWindowsAtOnce` of them at once and
  // `maxThreadsEach` threads per call, on `freeCores` cores: the choice with the least
  // estimated time, the fewest windows at once among equals (each holds its own buffers).
  // Never uses more threads in all than there are free cores; every figure at least 1.
  static WindowParallelism choose(std::int64_t windows, std::int64_t maxWindowsAtOnce, int maxThreadsEach,
                                  int freeCores);

  bool operator==(const WindowParallelism&) const = default;
};

}  // namespace rivulet
