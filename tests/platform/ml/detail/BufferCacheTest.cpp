#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/ml/detail/BufferCache.hpp"

namespace platform::detail {
namespace {

constexpr std::size_t kMB = std::size_t{1} << 20;

struct ReuseCase {
  const char* name;
  std::size_t freed;
  std::size_t asked;
  bool reused;
};

// A freed block serves a later request of its size or down to half of it, on any thread; a
// much smaller or a larger request gets a block of its own, and small blocks are never kept.
TEST(BufferCacheTest, HandsAFreedBlockToARequestItFits) {
  const ReuseCase cases[] = {
      {"the same size", 49 * kMB, 49 * kMB, true},
      {"a little smaller: the same grain", 49 * kMB, 49 * kMB - 1000, true},
      {"a fifth smaller", 50 * kMB, 40 * kMB, true},
      {"a shorter window's: two thirds", 48 * kMB, 32 * kMB, true},
      {"half the size", 48 * kMB, 24 * kMB, true},
      {"under half", 48 * kMB, 23 * kMB, false},
      {"larger", 12 * kMB, 13 * kMB, false},
      {"small blocks go back to the C library", 4096, 4096, false},
  };
  for (const ReuseCase& test : cases) {
    BufferCache cache(1024 * kMB);
    void* first = cache.allocate(test.freed);
    std::memset(first, 1, test.freed);
    cache.release(first);
    void* second = nullptr;
    std::thread([&] { second = cache.allocate(test.asked); }).join();
    EXPECT_EQ(second == first, test.reused) << test.name;
    std::memset(second, 2, test.asked);  // the whole size asked for is usable
    cache.release(second);
  }
}

TEST(BufferCacheTest, KeepsAtMostItsCapacityAndTrimsToNothing) {
  BufferCache cache(40 * kMB);
  std::vector<void*> blocks;
  for (int i = 0; i < 3; ++i) blocks.push_back(cache.allocate(16 * kMB));
  for (void* block : blocks) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % BufferCache::kAlignment, 0u);
    cache.release(block);
  }
  EXPECT_EQ(cache.keptBytes(), 32 * kMB) << "the third block would pass the capacity";
  void* again = cache.allocate(16 * kMB);
  EXPECT_TRUE(again == blocks[0] || again == blocks[1]);
  EXPECT_EQ(cache.keptBytes(), 16 * kMB);
  cache.release(again);
  cache.trim();
  EXPECT_EQ(cache.keptBytes(), 0u);
  cache.release(nullptr);
  EXPECT_EQ(cache.keptBytes(), 0u);
}

// While a model loads nothing is kept: the weights it frees go back for the next layer's.
TEST(BufferCacheTest, KeepsNothingWhilePausedAndPausesNest) {
  BufferCache cache(64 * kMB);
  cache.release(cache.allocate(8 * kMB));
  ASSERT_EQ(cache.keptBytes(), 8 * kMB);
  cache.pauseKeeping();
  EXPECT_EQ(cache.keptBytes(), 0u) << "a pause gives back what was kept";
  cache.pauseKeeping();
  cache.release(cache.allocate(8 * kMB));
  cache.resumeKeeping();
  cache.release(cache.allocate(8 * kMB));
  EXPECT_EQ(cache.keptBytes(), 0u) << "still paused by the first";
  cache.resumeKeeping();
  cache.release(cache.allocate(8 * kMB));
  EXPECT_EQ(cache.keptBytes(), 8 * kMB);
}

}  // namespace
}  // namespace platform::detail
