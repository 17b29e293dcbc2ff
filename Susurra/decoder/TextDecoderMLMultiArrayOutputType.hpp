// What one text-decoder model call gave: the logits and the keys, values and alignment
// weights of the fed token. A plain value sharing its arrays; thread-compatible.
#pragma once

#include <optional>

#include "Susurra/decoding/DecodingCache.hpp"
#include "platform/ml/MultiArray.hpp"

namespace susurra {

struct TextDecoderMLMultiArrayOutputType {
  std::optional<platform::MultiArray> logits;
  std::optional<DecodingCache> cache;

  // Whether the call gave both the key and the value updates a step copies into the cache.
  bool hasKeyValueUpdates() const { return cache && cache->keyCache && cache->valueCache; }
};

}  // namespace susurra
