// Zero-filled caches of the cache-aware streaming encoders (channel, time and length) and
// the lookup of the updated caches among a prediction's outputs. Stateless; every function
// is safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet::EncoderCacheManager {

struct CacheConfig {
  std::vector<std::int64_t> channelShape;
  std::vector<std::int64_t> timeShape;
  std::vector<std::int64_t> lenShape;
};

struct Caches {
  platform::MultiArray channel;  // float32
  platform::MultiArray time;     // float32
  platform::MultiArray len;      // int32
};

struct UpdatedCaches {
  std::optional<platform::MultiArray> channel;
  std::optional<platform::MultiArray> time;
  std::optional<platform::MultiArray> len;
};

// An array of `shape` and `dataType` with every element 0. Throws what the array's
// creation throws (a negative dimension, a size past 64 bits, no memory).
platform::MultiArray createZeroArray(const std::vector<std::int64_t>& shape,
                                     platform::MultiArrayDataType dataType);

// Float channel and time caches and an int32 length cache, all zeros.
Caches createInitialCaches(const CacheConfig& config);

// The three outputs by name; each one absent from `output` is nullopt. Never throws.
UpdatedCaches extractCachesFromOutput(const platform::FeatureProvider& output, const std::string& channelKey,
                                      const std::string& timeKey, const std::string& lenKey);

}  // namespace rivulet::EncoderCacheManager
