/*
 * Arrays circulate between callers and per-key lists: getArray pops one or allocates, returnArray
 * zeroes it and pushes it back, and prewarm fills lists ahead of use. Zeroing happens on the way
 * in, so a hit needs no clearing. One mutex guards the map, and the shared instance is prewarmed
 * through a serial queue.
 */
#include "Rivulet/ml/MLArrayCache.hpp"

#include <algorithm>

#include "Rivulet/ml/ANEMemoryUtils.hpp"
#include "platform/core/SerialQueue.hpp"

namespace rivulet {

using platform::MultiArray;
using platform::MultiArrayDataType;

MultiArray MLArrayCache::getArray(const std::vector<std::int64_t>& shape, MultiArrayDataType dataType) {
  {
    // The lock covers only the lookup, so a miss allocates without blocking other callers. An
    // emptied list keeps its key, which still counts toward the per-key limit.
    platform::MutexLock lock(mutex_);
    const auto found = cache_.find(CacheKey{shape, dataType});
    if (found != cache_.end() && !found->second.empty()) {
      MultiArray array = std::move(found->second.back());
      found->second.pop_back();
      return array;
    }
  }
  return ANEMemoryUtils::createAlignedArray(shape, dataType, true);
}

void MLArrayCache::returnArray(MultiArray array) {
  platform::MutexLock lock(mutex_);
  CacheKey key{array.shape(), array.dataType()};
  const std::size_t keys = cache_.size();
  // The keys are counted before this array's own key is added. With budget 100, three keys give a
  // limit of 33 each; lists that are already longer are not trimmed, they just accept no more.
  const std::size_t limit = keys < 2 ? static_cast<std::size_t>(maxCacheSize_) : maxCacheSize_ / keys;
  const auto found = cache_.find(key);
  const std::size_t current = found == cache_.end() ? 0 : found->second.size();
  if (current >= limit) return;  // over the limit: the array is released
  array.fill(0);
  cache_[std::move(key)].push_back(std::move(array));
}

void MLArrayCache::prewarm(
    const std::vector<std::pair<std::vector<std::int64_t>, MultiArrayDataType>>& shapes) {
  if (shapes.empty()) return;
  // With budget 100, 30 entries get 3 arrays each, and more than 100 entries get 0, which stores
  // empty lists.
  const std::size_t quota =
      shapes.size() == 1 ? 5
                         : std::min<std::size_t>(5, static_cast<std::size_t>(maxCacheSize_) / shapes.size());
  platform::MutexLock lock(mutex_);
  for (const auto& [shape, dataType] : shapes) {
    std::vector<MultiArray> arrays;
    try {
      for (std::size_t i = 0; i < quota; ++i)
        arrays.push_back(ANEMemoryUtils::createAlignedArray(shape, dataType, true));
    } catch (const std::exception&) {
      // The key's earlier list survives, since the partly built one is local.
      continue;  // this entry is skipped as a whole
    }
    cache_[CacheKey{shape, dataType}] = std::move(arrays);
  }
}

void MLArrayCache::clear() {
  platform::MutexLock lock(mutex_);
  cache_.clear();
}

std::size_t MLArrayCache::cachedCount(const std::vector<std::int64_t>& shape,
                                      MultiArrayDataType dataType) const {
  platform::MutexLock lock(mutex_);
  const auto found = cache_.find(CacheKey{shape, dataType});
  return found == cache_.end() ? 0 : found->second.size();
}

std::size_t MLArrayCache::keyCount() const {
  platform::MutexLock lock(mutex_);
  return cache_.size();
}

MLArrayCache& sharedMLArrayCache() {
  static MLArrayCache cache(100);
  return cache;
}

namespace {

platform::SerialQueue& backgroundQueue() {
  // The cache first: it then outlives the queue, whose end runs the tasks still queued.
  sharedMLArrayCache();
  static platform::SerialQueue queue("com.rivuletlabs.arraycache");
  return queue;
}

}  // namespace

void prewarmSharedMLArrayCache(std::vector<std::pair<std::vector<std::int64_t>, MultiArrayDataType>> shapes) {
  backgroundQueue().async([shapes = std::move(shapes)] { sharedMLArrayCache().prewarm(shapes); });
}

}  // namespace rivulet
