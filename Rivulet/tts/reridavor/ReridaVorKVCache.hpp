// The key-value caches of the ReridaVOR language model between calls, and how they are
// handed to a model (fixed input names "cache<i>" or "k_cache<i>"/"v_cache<i>", and
// "position<i>") and taken back from its outputs (names from ReridaVorLayerKeys).
//
// Layouts: combined, one [2, 1, 512, 16, 64] array per layer (keys at index 0, values at
// index 1); split, a [1, 512, 16, 64] key array and a value array per layer. Positions are
// [1] arrays holding the filled slot count as a float. A state shares its arrays: copying
// the value shares them; `clone` gives independent ones. Thread-compatible.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Rivulet/tts/reridavor/ReridaVorLayerKeys.hpp"
#include "Rivulet/tts/reridavor/ReridaVorVoiceData.hpp"
#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {

struct ReridaVorKVCacheState {
  std::vector<platform::MultiArray> caches;
  std::optional<std::vector<platform::MultiArray>> vCaches;  // present exactly for the split layout
  std::vector<platform::MultiArray> positions;
};

namespace ReridaVorKVCache {

inline constexpr std::int64_t kSlots = 512;
inline constexpr std::int64_t kWidth = 1024;  // 16 heads of 64 values

ReridaVorKVCacheState empty(std::int64_t layers, bool splitKV);
// The stored voice in a fresh state: keys and values at the start of their blocks, the
// positions at the layers' offsets. Throws ReridaVORError::processingFailed when the
// snapshot's layer count, length or sizes do not fit the model.
ReridaVorKVCacheState fromSnapshot(const ReridaVorVoiceCacheSnapshot& snapshot, std::int64_t layers,
                                   bool splitKV);
// Independent copies of every array, in their own element types.
ReridaVorKVCacheState clone(const ReridaVorKVCacheState& state);
// A [1, 1, dim] Float32 token of values[offset, offset + dim). Throws processingFailed when
// the range passes the end.
platform::MultiArray conditioningToken(std::span<const float> values, std::size_t offset, std::int64_t dim);
// Adds the cache and position inputs of layers 0 ..< layers, named by the state's layout.
void addCacheInputs(platform::FeatureDictionary& inputs, const ReridaVorKVCacheState& state,
                    std::size_t layers);
// Adopts the model's cache, position and (when keyed) value-cache outputs. Throws
// processingFailed ("Missing <label> cache output: <name>", ...); the state is then
// partly replaced and must be dropped.
void extractCacheOutputs(const platform::FeatureProvider& outputs, ReridaVorKVCacheState& state,
                         const ReridaVorLayerKeys& keys, const std::string& label);

}  // namespace ReridaVorKVCache

}  // namespace rivulet
