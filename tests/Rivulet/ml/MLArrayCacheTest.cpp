/*
 * Checks a cache that keeps returned arrays by shape and type and hands them out again zeroed,
 * plus the defaults for model settings and folders. Getting takes an array out and returning puts
 * one in, so the expected counts depend on the order of calls. One budget of 100 arrays is split
 * over the keys, and the tests pin the integer division behind it.
 */
#include <gtest/gtest.h>

#include "Rivulet/ml/MLArrayCache.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "tests/support/ScopedEnvironment.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using Type = platform::MultiArrayDataType;

TEST(MLArrayCacheTest, RecyclesReturnedArraysZeroed) {
  MLArrayCache cache;
  MultiArray array = cache.getArray({1, 240000}, Type::float32);
  EXPECT_EQ(cache.keyCount(), 0u);  // a new array is not entered
  array.setValue(17, 3);
  const void* storage = array.dataPointer();
  cache.returnArray(array);
  // This takes the array out and leaves none stored for its key, which the count of 0 at the end
  // relies on.
  const MultiArray again = cache.getArray({1, 240000}, Type::float32);
  EXPECT_EQ(again.dataPointer(), storage);
  EXPECT_EQ(again.value(17), 0.0);
  // Another shape or type is another key.
  EXPECT_NE(cache.getArray({240000, 1}, Type::float32).dataPointer(), storage);
  cache.returnArray(MultiArray({1, 240000}, Type::float16));
  EXPECT_EQ(cache.cachedCount({1, 240000}, Type::float16), 1u);
  EXPECT_EQ(cache.cachedCount({1, 240000}, Type::float32), 0u);
}

TEST(MLArrayCacheTest, SharesItsBudgetBetweenKeys) {
  MLArrayCache cache;
  // The 20 arrays past the budget are dropped without an error.
  for (int i = 0; i < 120; ++i) cache.returnArray(MultiArray({1}, Type::int32));
  EXPECT_EQ(cache.cachedCount({1}, Type::int32), 100u);  // a single key may keep the whole budget

  cache.clear();
  cache.returnArray(MultiArray({2}, Type::float32));
  cache.returnArray(MultiArray({3}, Type::float32));
  // Three keys now share the budget, 100 / 3 = 33, so 7 of these 40 are not kept.
  for (int i = 0; i < 40; ++i) cache.returnArray(MultiArray({1}, Type::int32));
  EXPECT_EQ(cache.keyCount(), 3u);
  EXPECT_EQ(cache.cachedCount({1}, Type::int32), 33u);
}

TEST(MLArrayCacheTest, PrewarmsAQuotaPerEntry) {
  using Entry = std::pair<std::vector<std::int64_t>, Type>;
  const auto entries = [](int count) {
    std::vector<Entry> list;
    for (int i = 0; i < count; ++i) list.push_back({{1, i + 1}, Type::float32});
    return list;
  };
  // Each entry gets min(5, 100 / count) arrays: 20 entries still get 5, 21 get 4, and 101 get 0,
  // which also removes the array stored beforehand.
  const std::pair<int, std::size_t> quotas[] = {{1, 5}, {20, 5}, {21, 4}, {50, 2}, {101, 0}};
  for (const auto& [count, quota] : quotas) {
    MLArrayCache cache;
    cache.returnArray(MultiArray({1, 1}, Type::float32));
    cache.prewarm(entries(count));
    EXPECT_EQ(cache.cachedCount({1, 1}, Type::float32), quota)
        << count << " entries";  // replaced, not added to
    EXPECT_EQ(cache.cachedCount({1, count}, Type::float32), quota) << count << " entries";
  }
  MLArrayCache cache;
  cache.prewarm({{{-1}, Type::float32}, {{2, 1, 640}, Type::float32}});  // the bad entry is skipped
  EXPECT_EQ(cache.keyCount(), 1u);
  EXPECT_EQ(cache.cachedCount({2, 1, 640}, Type::float32), 5u);
  // Repeated calls must give the one shared instance.
  EXPECT_EQ(&sharedMLArrayCache(), &sharedMLArrayCache());
}

TEST(MLModelConfigurationUtilsTest, ConfiguresAndLocatesModels) {
  const auto configuration =
      MLModelConfigurationUtils::defaultConfiguration(platform::ComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(configuration.computeUnits, platform::ComputeUnits::cpuAndNeuralEngine);
  EXPECT_TRUE(configuration.allowLowPrecisionAccumulationOnGPU);

  testing_support::ScopedEnvironment environment;
  // The data home is set here so that the expected paths do not depend on the machine.
  environment.set("XDG_DATA_HOME", "/data/home");
  EXPECT_EQ(MLModelConfigurationUtils::defaultModelsDirectory(), "/data/home/Rivulet/Models");
  EXPECT_EQ(MLModelConfigurationUtils::defaultModelsDirectory("parakeet-tdt-0.6b-v3-coreml"),
            "/data/home/Rivulet/Models/parakeet-tdt-0.6b-v3-coreml");
}

}  // namespace
}  // namespace rivulet
