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
};

}  // namespace susurra
