#include "Rivulet/asr/longaudio/WindowParallelism.hpp"

#include <algorithm>

#include "platform/ml/ModelCallThreads.hpp"

namespace rivulet {
namespace {

// How much faster one call runs on `threads` threads than on one: every thread past the
// first adds less, as the threads wait for the slowest at each operator's end (the
// Parakeet encoder runs about 2.8 times as fast on 4 threads as on 1).
double speedup(int threads) { return threads / (1.0 + 0.15 * (threads - 1)); }

// How much longer a window takes beside others than alone, on the same threads: windows side
// by side share the caches and the memory bandwidth, each reading all the weights on its
// own. Measured as processor time per window (bench_parakeet_rtf --window-shapes): 1.24 to
// 1.38 times a lone window's for 2 to 8 windows at once.
constexpr double kSideBySide = 1.3;

// The estimated time of `windows` windows, `atOnce` at a time on `threads` threads each, in
// lone one-thread windows.
double estimatedTime(std::int64_t windows, std::int64_t atOnce, int threads) {
  const auto rounds = static_cast<double>((windows + atOnce - 1) / atOnce);
  return rounds * (atOnce > 1 ? kSideBySide : 1.0) / speedup(threads);
}

}  // namespace

WindowParallelism WindowParallelism::choose(std::int64_t windows, std::int64_t maxWindowsAtOnce,
                                            int maxThreadsEach, int freeCores) {
  windows = std::max<std::int64_t>(windows, 1);
  maxThreadsEach = std::max(maxThreadsEach, 1);
  freeCores = std::max(freeCores, 1);
  const std::int64_t widest = std::min(windows, std::max<std::int64_t>(maxWindowsAtOnce, 1));
  if (freeCores < widest) return {widest, 1};
  WindowParallelism best{1, std::min(maxThreadsEach, freeCores)};
  double bestTime = estimatedTime(windows, 1, best.threadsEach);
  for (std::int64_t atOnce = 2; atOnce <= widest; ++atOnce) {
    const int threads = std::min(maxThreadsEach, static_cast<int>(freeCores / atOnce));
    const double time = estimatedTime(windows, atOnce, threads);
    if (time < bestTime * 0.99) {  // a wider choice must be clearly faster
      best = {atOnce, threads};
      bestTime = time;
    }
  }
  return best;
}

int WindowParallelism::freeCores(int configured) {
  return configured > 0 ? configured : platform::freeCores();
}

}  // namespace rivulet
