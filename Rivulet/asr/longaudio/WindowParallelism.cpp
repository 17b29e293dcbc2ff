#include "Rivulet/asr/longaudio/WindowParallelism.hpp"

#include <algorithm>

namespace rivulet {
namespace {

// How much faster one call runs on `threads` threads than on one: every thread past the
// first adds less, as the threads wait for the slowest at each operator's end (the
// Parakeet encoder runs about 2.8 times as fast on 4 threads as on 1).
double speedup(int threads) { return threads / (1.0 + 0.15 * (threads - 1)); }

}  // namespace

WindowParallelism WindowParallelism::choose(std::int64_t windows, std::int64_t maxWindowsAtOnce,
                                            int maxThreadsEach, int freeCores) {
  windows = std::max<std::int64_t>(windows, 1);
  maxThreadsEach = std::max(maxThreadsEach, 1);
  freeCores = std::max(freeCores, 1);
  const std::int64_t widest = std::min(windows, std::max<std::int64_t>(maxWindowsAtOnce, 1));
  if (freeCores < widest) return {widest, 1};
  WindowParallelism best{1, std::min(maxThreadsEach, freeCores)};
  double bestTime = static_cast<double>(windows) / speedup(best.threadsEach);
  for (std::int64_t atOnce = 2; atOnce <= widest; ++atOnce) {
    const int threads = std::min(maxThreadsEach, static_cast<int>(freeCores / atOnce));
    const auto rounds = static_cast<double>((windows + atOnce - 1) / atOnce);
    const double time = rounds / speedup(threads);
    if (time < bestTime * 0.99) {  // a wider choice must be clearly faster
      best = {atOnce, threads};
      bestTime = time;
    }
  }
  return best;
}

}  // namespace rivulet
