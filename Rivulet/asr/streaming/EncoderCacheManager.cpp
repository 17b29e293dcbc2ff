/*
 * Creates the zeroed encoder caches that a stream starts from, and picks the updated ones out of a
 * prediction by the caller's output names.
 */
#include "Rivulet/asr/streaming/EncoderCacheManager.hpp"

namespace rivulet::EncoderCacheManager {

platform::MultiArray createZeroArray(const std::vector<std::int64_t>& shape,
                                     platform::MultiArrayDataType dataType) {
  platform::MultiArray array(shape, dataType);
  array.fill(0);
  return array;
}

Caches createInitialCaches(const CacheConfig& config) {
  Caches caches;
  caches.channel = createZeroArray(config.channelShape, platform::MultiArrayDataType::float32);
  caches.time = createZeroArray(config.timeShape, platform::MultiArrayDataType::float32);
  caches.len = createZeroArray(config.lenShape, platform::MultiArrayDataType::int32);
  return caches;
}

UpdatedCaches extractCachesFromOutput(const platform::FeatureProvider& output, const std::string& channelKey,
                                      const std::string& timeKey, const std::string& lenKey) {
  try {
    // The three lookups stand or fall together when one throws: the result is then three empty
    // optionals, even for caches already read. An output that is merely absent leaves only its own
    // field empty.
    return {output.featureValue(channelKey), output.featureValue(timeKey), output.featureValue(lenKey)};
  } catch (...) {
    return {};
  }
}

}  // namespace rivulet::EncoderCacheManager
