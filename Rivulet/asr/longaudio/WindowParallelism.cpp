#include "Rivulet/asr/longaudio/WindowParallelism.hpp"

#include <algorithm>

#include "platform/ml/ModelCallThreads.hpp"

namespace rivulet {
namespace {

// How much longer a window takes beside others than alone, on the same threads: windows side
// by side share the caches and the memory bandwidth, each reading all the weights on its
// own. Measured as processor time per window (bench_parakeet_rtf --window-shapes): 1.24 to
// 1.38 times a lone window's for 2 to 8 windows at once on one machine, about 1.0 on
// another (larger caches per core); the shapes chosen for a minute are the same for both.
constexpr double kSideBySide = 1.3;

// The estimated time of `count` windows run together on `threads` threads each, in lone
// one-thread windows.
double roundTime(std::int64_t count, int threads) {
  return (count > 1 ? kSideBySide : 1.0) / WindowParallelism::speedup(threads);
}

}  // namespace

WindowParallelism WindowParallelism::choose(std::int64_t windows, std::int64_t maxWindowsAtOnce,
                                            int maxThreadsEach, int freeCores) {
  windows = std::max<std::int64_t>(windows, 1);
  maxThreadsEach = std::max(maxThreadsEach, 1);
  freeCores = std::max(freeCores, 1);
  const std::int64_t widest = std::min(windows, std::max<std::int64_t>(maxWindowsAtOnce, 1));
  if (freeCores < widest) return {widest, 1};
  const auto threadsAmong = [&](std::int64_t count) {
    return std::min(maxThreadsEach, static_cast<int>(freeCores / count));
  };
  WindowParallelism best{1, threadsAmong(1)};
  double bestTime = static_cast<double>(windows) * roundTime(1, best.threadsEach);
  for (std::int64_t atOnce = 2; atOnce <= widest; ++atOnce) {
    WindowParallelism shape{atOnce, threadsAmong(atOnce)};
    const std::int64_t rounds = windows / atOnce;
    const std::int64_t tail = windows % atOnce;
    double time = static_cast<double>(rounds) * roundTime(atOnce, shape.threadsEach);
    if (tail > 0) {
      if (threadsAmong(tail) > shape.threadsEach) {
        shape.tailFrom = rounds * atOnce;
        shape.tailThreadsEach = threadsAmong(tail);
      }
      time += roundTime(tail, shape.threadsFor(windows - 1));
    }
    if (time < bestTime * 0.99) {  // a wider choice must be clearly faster
      best = shape;
      bestTime = time;
    }
  }
  return best;
}

// Every thread past the first adds less, as the threads wait for the slowest at each
// operator's end (the Parakeet encoder measured 2.8 times as fast on 4 threads as on 1 on one
// machine, 1.8 times on another, where windows side by side also slowed each other less:
// there the estimate errs toward more threads per window).
double WindowParallelism::speedup(int threads) {
  threads = std::max(threads, 1);
  return threads / (1.0 + 0.15 * (threads - 1));
}

int WindowParallelism::freeCores(int configured) {
  return configured > 0 ? configured : platform::freeCores();
}

}  // namespace rivulet
