// Recycles model input arrays by shape and element type, so per-inference inputs are
// allocated once. Every array it hands out reads as zero.
//
// A key keeps at most budget ÷ (number of keys) returned arrays (the whole budget while
// fewer than two keys exist), so all keys together keep about `budget` arrays. Thread-safe:
// operations run one at a time.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {

class MLArrayCache {
 public:
  struct CacheKey {
    std::vector<std::int64_t> shape;
    platform::MultiArrayDataType dataType = platform::MultiArrayDataType::float32;
    friend auto operator<=>(const CacheKey&, const CacheKey&) = default;
  };

  explicit MLArrayCache(int maxCacheSize = 100) : maxCacheSize_(maxCacheSize) {}

  // The most recently returned array of this shape and type, else a new zeroed aligned one
  // (not entered in the cache). Throws the aligned allocation's errors.
  platform::MultiArray getArray(const std::vector<std::int64_t>& shape,
                                platform::MultiArrayDataType dataType);
  // Zeroes the array and keeps it under its own shape and type while its key is below its
  // limit; otherwise drops it.
  void returnArray(platform::MultiArray array);
  // Stores min(5, budget ÷ entries) fresh zeroed arrays (5 for a single entry) per entry,
  // replacing what the key held. An entry whose allocation fails is skipped; never throws.
  void prewarm(const std::vector<std::pair<std::vector<std::int64_t>, platform::MultiArrayDataType>>& shapes);
  // Drops every key and array.
  void clear();

  // Arrays kept under a key, and the number of keys (empty lists included).
  std::size_t cachedCount(const std::vector<std::int64_t>& shape,
                          platform::MultiArrayDataType dataType) const;
  std::size_t keyCount() const;

 private:
  const int maxCacheSize_;
  mutable platform::Mutex mutex_;
  std::map<CacheKey, std::vector<platform::MultiArray>> cache_ QUEDRA_GUARDED_BY(mutex_);
};

// The process's shared cache (budget 100), created on first use.
MLArrayCache& sharedMLArrayCache();

// `prewarm(shapes)` on the shared cache in a background task, in the order asked; returns at
// once, so that a recognizer made on the way to a transcription does not wait for buffers.
void prewarmSharedMLArrayCache(
    std::vector<std::pair<std::vector<std::int64_t>, platform::MultiArrayDataType>> shapes);

}  // namespace rivulet
