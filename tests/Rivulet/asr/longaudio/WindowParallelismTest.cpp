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
      // Four free cores and four windows: one thread each, no operator waits.
      {4, 4, 4, 4, {4, 1}},
      {3, 4, 4, 8, {3, 2}},
      // Windows left over after the full rounds wait for the last of them and take all
      // the free cores: 60 s (5 windows) on 4 cores as 4 × 1 thread, then 1 × 4 threads,
      // rather than one at a time on 4 threads or a second round leaving 3 cores idle.
      {5, 4, 4, 4, {4, 1, 4, 4}},
      {5, 4, 4, 8, {4, 2, 4, 4}},
      {6, 4, 4, 4, {4, 1, 4, 2}},
      // Windows side by side slow each other down (caches, memory bandwidth): when running
      // them so saves too little, one at a time on all the free cores is faster.
      {2, 4, 4, 2, {1, 2}},
      // A machine busier than that: every window that may, at once on one thread each.
      {5, 4, 4, 2, {4, 1}},
      {5, 4, 4, 1, {4, 1}},
      {2, 4, 4, 1, {2, 1}},
      // The configured most windows at once and threads per call hold; a window left over
      // that could not take more threads runs as the others, as soon as a worker is free.
      {9, 1, 4, 8, {1, 4}},
      {9, 4, 1, 8, {4, 1}},
      // Nonsense figures read as 1.
      {0, 0, 0, 0, {1, 1}},
  };
  for (const Case& c : cases) {
    const WindowParallelism chosen =
        WindowParallelism::choose(c.windows, c.maxAtOnce, c.maxThreads, c.freeCores);
    EXPECT_EQ(chosen, c.expected) << c.windows << " windows, " << c.maxAtOnce << " at once, " << c.maxThreads
                                  << " threads, " << c.freeCores << " cores: got " << chosen.windowsAtOnce
                                  << " × " << chosen.threadsEach << ", from " << chosen.tailFrom << " on "
                                  << chosen.tailThreadsEach;
    EXPECT_LE(chosen.threadsEach, std::max(c.freeCores, 1));
    if (c.freeCores >= chosen.windowsAtOnce) {
      EXPECT_LE(chosen.windowsAtOnce * chosen.threadsEach, c.freeCores);
    }
    // The tail, fewer windows than a round, fits the free cores too.
    const std::int64_t windows = std::max<std::int64_t>(c.windows, 1);
    if (chosen.tailThreadsEach > 0) {
      EXPECT_LE((windows - chosen.tailFrom) * chosen.tailThreadsEach, c.freeCores);
    }
  }
}

TEST(WindowParallelismTest, OnlyTheFirstWindowOfTheTailWaitsAndTheTailTakesItsThreads) {
  const WindowParallelism withTail{4, 1, 4, 4};
  const WindowParallelism withoutTail{2, 2};
  for (std::int64_t index = 0; index < 6; ++index) {
    EXPECT_EQ(withTail.threadsFor(index), index < 4 ? 1 : 4) << index;
    EXPECT_EQ(withTail.waitsForTheOthers(index), index == 4) << index;
    EXPECT_EQ(withoutTail.threadsFor(index), 2) << index;
    EXPECT_FALSE(withoutTail.waitsForTheOthers(index)) << index;
  }
}

}  // namespace
}  // namespace rivulet
