#include <gtest/gtest.h>

#include "Rivulet/asr/longaudio/WindowParallelism.hpp"

namespace rivulet {
namespace {

TEST(WindowParallelismTest, SharesTheFreeCoresSoTheWindowsAreDoneSoonest) {
  struct Case {
    std::int64_t windows;
    std::int64_t maxAtOnce;
    int maxThreads;
    int freeCores;
    WindowParallelism expected;
  };
  const Case cases[] = {
      // One window: all the threads a call may take, within the free cores.
      {1, 4, 4, 8, {1, 4}},
      {1, 4, 4, 2, {1, 2}},
      // A quiet machine of 8 cores: 60 s (5 windows) as two rounds of 2 × 4 threads
      // beats 4 × 2 threads, whose second round leaves cores idle.
      {5, 4, 4, 8, {2, 4}},
      {3, 4, 4, 8, {3, 2}},
      // Four free cores and four windows: one thread each, no operator waits.
      {4, 4, 4, 4, {4, 1}},
      // Windows side by side slow each other down (caches, memory bandwidth): when running
      // them so saves too few rounds, one at a time on all the free cores is faster.
      {5, 4, 4, 4, {1, 4}},
      {2, 4, 4, 2, {1, 2}},
      // A machine busier than that: every window that may, at once on one thread each.
      {5, 4, 4, 2, {4, 1}},
      {5, 4, 4, 1, {4, 1}},
      {2, 4, 4, 1, {2, 1}},
      // The configured most windows at once and threads per call hold.
      {9, 1, 4, 8, {1, 4}},
      {9, 4, 1, 8, {3, 1}},  // as many rounds as 4 at once, fewer buffers
      // Nonsense figures read as 1.
      {0, 0, 0, 0, {1, 1}},
  };
  for (const Case& c : cases) {
    const WindowParallelism chosen =
        WindowParallelism::choose(c.windows, c.maxAtOnce, c.maxThreads, c.freeCores);
    EXPECT_EQ(chosen, c.expected) << c.windows << " windows, " << c.maxAtOnce << " at once, " << c.maxThreads
                                  << " threads, " << c.freeCores << " cores: got " << chosen.windowsAtOnce
                                  << " × " << chosen.threadsEach;
    EXPECT_LE(chosen.threadsEach, std::max(c.freeCores, 1));
    if (c.freeCores >= chosen.windowsAtOnce)
      EXPECT_LE(chosen.windowsAtOnce * chosen.threadsEach, c.freeCores);
  }
}

}  // namespace
}  // namespace rivulet
