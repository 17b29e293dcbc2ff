#include <gtest/gtest.h>

#include <vector>

#include "platform/ml/detail/MatrixLibrary.hpp"

namespace platform::detail {
namespace {

// A kernel that records each time one is built.
struct CountedKernel {
  static inline std::vector<int> built;
  int shape;
  explicit CountedKernel(int shape) : shape(shape) { built.push_back(shape); }
};

TEST(KernelCacheTest, BuildsEachShapeOnceAndDropsTheLeastRecentlyUsedBeyondItsCapacity) {
  CountedKernel::built.clear();
  KernelCache<int, CountedKernel> cache(2);
  EXPECT_EQ(cache.get(1)->shape, 1);
  EXPECT_EQ(cache.get(2)->shape, 2);
  EXPECT_EQ(cache.get(1).get(), cache.get(1).get()) << "a kept kernel is the same one";
  cache.get(3);  // drops 2, used before 1
  cache.get(1);
  cache.get(2);  // built again
  EXPECT_EQ(CountedKernel::built, (std::vector<int>{1, 2, 3, 2}));
}

}  // namespace
}  // namespace platform::detail
