/*
 * Builds, copies and exchanges the per-layer cache arrays that carry the language model's memory
 * from one prediction to the next. A state starts empty or from a stored voice, is cloned where it
 * must be reused, and then goes round a loop: its arrays are added to the inputs, the model runs,
 * and the output arrays take their place. Whether `vCaches` is present decides the input names, so
 * it has to agree with the model's layout.
 */
#include "Rivulet/tts/reridavor/ReridaVorKVCache.hpp"

#include <cstring>

#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/detail/ReridaVorArrays.hpp"

namespace rivulet::ReridaVorKVCache {
namespace {

std::vector<std::int64_t> cacheShape(bool splitKV) {
  if (splitKV) return {1, kSlots, 16, 64};
  return {2, 1, kSlots, 16, 64};
}

platform::MultiArray position(float value) {
  const float values[] = {value};
  return detail::floatArray({1}, values);
}

}  // namespace

ReridaVorKVCacheState empty(std::int64_t layers, bool splitKV) {
  ReridaVorKVCacheState state;
  // Set even when `layers` is 0, because the presence of the vector, not its length, marks the
  // split layout.
  if (splitKV) state.vCaches.emplace();
  for (std::int64_t i = 0; i < layers; ++i) {
    state.caches.push_back(detail::floatArray(cacheShape(splitKV)));
    if (splitKV) state.vCaches->push_back(detail::floatArray(cacheShape(true)));
    state.positions.push_back(position(0.0F));
  }
  return state;
}

ReridaVorKVCacheState fromSnapshot(const ReridaVorVoiceCacheSnapshot& snapshot, std::int64_t layers,
                                   bool splitKV) {
  const auto snapshotLayers = static_cast<std::int64_t>(snapshot.layers.size());
  if (snapshotLayers != layers) {
    throw ReridaVORError::processingFailed("voice snapshot layer count " + std::to_string(snapshotLayers) +
                                           " != model layer count " + std::to_string(layers));
  }
  const std::int64_t seqLen = snapshot.cacheSeqLen;
  // The upper bound also keeps the copies below inside the 512 slots of an array; a length of 0 is
  // accepted.
  if (seqLen > kSlots || seqLen < 0) {
    throw ReridaVORError::processingFailed("voice snapshot seqLen " + std::to_string(seqLen) +
                                           " exceeds model capacity " + std::to_string(kSlots));
  }
  // Floats in the keys, or the values, of one layer. A `cacheSeqLen` of 126 gives 126 * 1024 =
  // 129024, so the layer must hold exactly 258048, all keys first and then all values.
  const auto block = static_cast<std::size_t>(seqLen * kWidth);
  ReridaVorKVCacheState state;
  if (splitKV) state.vCaches.emplace();
  for (std::size_t i = 0; i < snapshot.layers.size(); ++i) {
    const auto& layer = snapshot.layers[i];
    if (layer.cache.size() != 2 * block) {
      throw ReridaVORError::processingFailed("voice snapshot layer " + std::to_string(i) + " has " +
                                             std::to_string(layer.cache.size()) + " floats, expected " +
                                             std::to_string(2 * block));
    }
    const std::span<const float> keys(layer.cache.data(), block);
    const std::span<const float> values(layer.cache.data() + block, block);
    if (splitKV) {
      state.caches.push_back(detail::floatArray(cacheShape(true), keys));
      state.vCaches->push_back(detail::floatArray(cacheShape(true), values));
    } else {
      platform::MultiArray cache = detail::floatArray(cacheShape(false), keys);
      // The snapshot packs values right after the used keys, but the model's array keeps them
      // after all 512 key slots, at float 512 * 1024 = 524288. Copying the layer in one piece
      // would put values into unused key slots. The guard avoids a memcpy from a possibly null
      // pointer when the block is empty.
      if (block > 0) std::memcpy(cache.data<float>() + kSlots * kWidth, values.data(), block * sizeof(float));
      state.caches.push_back(std::move(cache));
    }
    state.positions.push_back(position(static_cast<float>(layer.offset)));
  }
  return state;
}

ReridaVorKVCacheState clone(const ReridaVorKVCacheState& state) {
  ReridaVorKVCacheState copy;
  for (const auto& cache : state.caches) copy.caches.push_back(cache.copy());
  if (state.vCaches) {
    // Keeps the clone in the split layout, so addCacheInputs names its inputs as for the original.
    copy.vCaches.emplace();
    for (const auto& cache : *state.vCaches) copy.vCaches->push_back(cache.copy());
  }
  for (const auto& position : state.positions) copy.positions.push_back(position.copy());
  return copy;
}

platform::MultiArray conditioningToken(std::span<const float> values, std::size_t offset, std::int64_t dim) {
  const auto width = static_cast<std::size_t>(dim);
  // Testing `offset` first keeps the unsigned subtraction from wrapping, and no sum is formed that
  // could overflow. With 2048 values and a `dim` of 1024, offset 1024 leaves 1024 and passes,
  // while 1025 leaves 1023 and throws.
  if (offset > values.size() || values.size() - offset < width) {
    throw ReridaVORError::processingFailed("conditioning token at " + std::to_string(offset) +
                                           " passes the end of " + std::to_string(values.size()) + " values");
  }
  return detail::floatArray({1, 1, dim}, values.subspan(offset, width));
}

// Does no range check: `layers` must not exceed the state's layer count, which runFlowLMStep
// ensures by taking the minimum. Entries already in `inputs` under the same names are replaced.
void addCacheInputs(platform::FeatureDictionary& inputs, const ReridaVorKVCacheState& state,
                    std::size_t layers) {
  for (std::size_t i = 0; i < layers; ++i) {
    const std::string index = std::to_string(i);
    if (state.vCaches) {
      inputs.insert_or_assign("k_cache" + index, state.caches[i]);
      inputs.insert_or_assign("v_cache" + index, (*state.vCaches)[i]);
    } else {
      inputs.insert_or_assign("cache" + index, state.caches[i]);
    }
    inputs.insert_or_assign("position" + index, state.positions[i]);
  }
}

void extractCacheOutputs(const platform::FeatureProvider& outputs, ReridaVorKVCacheState& state,
                         const ReridaVorLayerKeys& keys, const std::string& label) {
  // Checked before anything is replaced, so a layer count mismatch leaves the state as it was.
  if (state.caches.size() < keys.cacheKeys.size()) {
    throw ReridaVORError::processingFailed(label + " keys name " + std::to_string(keys.cacheKeys.size()) +
                                           " layers, the cache state holds " +
                                           std::to_string(state.caches.size()));
  }
  for (std::size_t i = 0; i < keys.cacheKeys.size(); ++i) {
    auto cache = outputs.featureValue(keys.cacheKeys[i]);
    if (!cache)
      throw ReridaVORError::processingFailed("Missing " + label + " cache output: " + keys.cacheKeys[i]);
    // `positionKeys`, and `vCacheKeys` when present, are indexed by the cache key's number, so
    // each needs at least as many names as `cacheKeys`.
    auto position = outputs.featureValue(keys.positionKeys[i]);
    if (!position) {
      throw ReridaVORError::processingFailed("Missing " + label +
                                             " position output: " + keys.positionKeys[i]);
    }
    // Replaces the state's array handles and copies no cache data here.
    state.caches[i] = std::move(*cache);
    state.positions[i] = std::move(*position);
    if (keys.vCacheKeys) {
      auto valueCache = outputs.featureValue((*keys.vCacheKeys)[i]);
      if (!valueCache) {
        throw ReridaVORError::processingFailed("Missing " + label +
                                               " v-cache output: " + (*keys.vCacheKeys)[i]);
      }
      if (state.vCaches && i < state.vCaches->size()) (*state.vCaches)[i] = std::move(*valueCache);
    }
  }
}

}  // namespace rivulet::ReridaVorKVCache
