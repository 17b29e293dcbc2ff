// How many windows of long audio to decode at once, and on how many operator threads each.
// The threads of one call wait for each other at every operator's end, so a call takes no
// more threads than the cores other processes leave free (a preempted thread stalls the
// rest); windows decoded side by side wait for nobody, though they share the caches and
// the memory bandwidth. So on a quiet machine the free cores are shared out so that the
// windows are done soonest, and on a machine busier than that
// the windows run at once on one thread each: the scheduler shares the cores between all
// runnable threads, and each window's progresses on its own.
//
// Windows left over after the full rounds (fewer than run at once) would leave cores idle;
// they wait for the last full round instead, and share all the free cores between them.
#pragma once

#include <cstdint>

namespace rivulet {

struct WindowParallelism {
  std::int64_t windowsAtOnce = 1;
  int threadsEach = 1;
  // The windows from index `tailFrom` on start once every window before them is done, on
  // `tailThreadsEach` threads each; with `tailThreadsEach` 0 there is no such tail.
  std::int64_t tailFrom = 0;
  int tailThreadsEach = 0;

  // For `windows` windows of equal length, at most `maxWindowsAtOnce` of them at once and
  // `maxThreadsEach` threads per call, with `freeCores` cores free: when they are at least
  // as many as the windows that may run at once, the choice with the least estimated time
  // and no more threads in all than free cores, the fewest windows at once among equals
  // (each holds its own buffers); when fewer, every window that may run at once on one
  // thread. A call never gets more threads than free cores; every figure at least 1.
  static WindowParallelism choose(std::int64_t windows, std::int64_t maxWindowsAtOnce, int maxThreadsEach,
                                  int freeCores);

  // How much faster one window runs on `threads` operator threads than on one, estimated.
  static double speedup(int threads);

  // The cores to share out: `configured` when positive (a setting), else a fresh reading of
  // how many the machine leaves free now.
  static int freeCores(int configured);

  // The operator threads of window `index`.
  int threadsFor(std::int64_t index) const {
    return tailThreadsEach > 0 && index >= tailFrom ? tailThreadsEach : threadsEach;
  }
  // Whether window `index` starts only once every window before it is done.
  bool waitsForTheOthers(std::int64_t index) const {
    return tailThreadsEach > 0 && index == tailFrom && index > 0;
  }

  bool operator==(const WindowParallelism&) const = default;
};

}  // namespace rivulet
