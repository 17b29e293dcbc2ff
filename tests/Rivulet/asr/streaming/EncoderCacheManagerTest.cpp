/*
 * Checks the zero-filled caches an encoder starts from, their shapes, element types and counts,
 * and the lookup that picks caches out of a model output by name. The arrays are compared through
 * their count, values and storage, so no model is run.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/streaming/EncoderCacheManager.hpp"

namespace rivulet {
namespace {

using platform::MultiArrayDataType;

bool allZero(const platform::MultiArray& array) {
  for (std::int64_t i = 0; i < array.count(); ++i)
    if (array.value(i) != 0) return false;
  return true;
}

TEST(EncoderCacheManagerTest, InitialCachesAreZerosOfTheirShapesAndTypes) {
  const auto caches = EncoderCacheManager::createInitialCaches({{17, 1, 70, 512}, {17, 1, 512, 8}, {1}});
  EXPECT_EQ(caches.channel.shape(), (std::vector<std::int64_t>{17, 1, 70, 512}));
  EXPECT_EQ(caches.channel.dataType(), MultiArrayDataType::float32);
  EXPECT_EQ(caches.time.count(), 17 * 512 * 8);
  EXPECT_EQ(caches.len.dataType(), MultiArrayDataType::int32);
  EXPECT_TRUE(allZero(caches.channel) && allZero(caches.time) && allZero(caches.len));
  const auto ints = EncoderCacheManager::createZeroArray({1, 128, 16}, MultiArrayDataType::int32);
  EXPECT_EQ(ints.count(), 2048);
  EXPECT_TRUE(allZero(ints));
}

TEST(EncoderCacheManagerTest, OnlyTheCachesPresentInTheOutputAreFound) {
  const platform::MultiArray channel({1}, MultiArrayDataType::float32);
  const platform::DictionaryFeatureProvider output({{"c_out", channel}});
  const auto found = EncoderCacheManager::extractCachesFromOutput(output, "c_out", "t_out", "l_out");
  ASSERT_TRUE(found.channel);
  // Same storage, not merely equal values: the cache found is the output's own array, and a lookup
  // that copied it would fail here.
  EXPECT_TRUE(found.channel->isSameStorage(channel));
  EXPECT_FALSE(found.time);
  EXPECT_FALSE(found.len);
}

}  // namespace
}  // namespace rivulet
