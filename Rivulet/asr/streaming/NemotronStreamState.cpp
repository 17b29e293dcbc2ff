/*
 * Puts a stream's carried state at its starting point, or drops its arrays. After release the
 * arrays are empty optionals, so restart has to run before they are read again.
 */
#include "Rivulet/asr/streaming/NemotronStreamState.hpp"

#include "Rivulet/asr/streaming/EncoderCacheManager.hpp"

namespace rivulet {

void NemotronStreamState::restart(const std::vector<std::int64_t>& cacheChannelShape,
                                  const std::vector<std::int64_t>& cacheTimeShape, std::int64_t decoderLayers,
                                  std::int64_t decoderHidden, std::int64_t blankIdx) {
  // The length cache is a single int32, hence the shape {1}; the other two shapes come from the
  // model's configuration.
  EncoderCacheManager::Caches caches =
      EncoderCacheManager::createInitialCaches({cacheChannelShape, cacheTimeShape, {1}});
  cacheChannel = std::move(caches.channel);
  cacheTime = std::move(caches.time);
  cacheLen = std::move(caches.len);
  melCache.reset();
  // Layers, a batch of one, then hidden size: 2 layers of 640 give [2, 1, 640]. Both LSTM states
  // share this shape.
  hState = EncoderCacheManager::createZeroArray({decoderLayers, 1, decoderHidden},
                                                platform::MultiArrayDataType::float32);
  cState = EncoderCacheManager::createZeroArray({decoderLayers, 1, decoderHidden},
                                                platform::MultiArrayDataType::float32);
  // Decoding starts as if a blank had just been emitted. The index is narrowed to 32 bits, so it
  // has to fit them.
  lastToken = static_cast<std::int32_t>(blankIdx);
}

void NemotronStreamState::release() {
  cacheChannel.reset();
  cacheTime.reset();
  cacheLen.reset();
  melCache.reset();
  hState.reset();
  cState.reset();
}

}  // namespace rivulet
