// The seven arrays of one text-decoder model call, one per model input. A plain value
// sharing its arrays; thread-compatible.
#pragma once

#include "platform/ml/MultiArray.hpp"

namespace susurra {

struct TextDecoderMLMultiArrayInputType {
  platform::MultiArray inputIds;
  platform::MultiArray cacheLength;
  platform::MultiArray keyCache;
  platform::MultiArray valueCache;
  platform::MultiArray kvCacheUpdateMask;
  platform::MultiArray encoderOutputEmbeds;
  platform::MultiArray decoderKeyPaddingMask;
};

}  // namespace susurra
