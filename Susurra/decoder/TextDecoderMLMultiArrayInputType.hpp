// The seven arrays of one text-decoder model call, one per model input, and the state of
// the window they belong to. A plain value sharing its arrays; thread-compatible.
#pragma once

#include "Susurra/decoder/DecoderWindowState.hpp"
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
  // Kept by the caller for every call of one window; none: the call computes the window's
  // cross-attention afresh.
  DecoderWindowState* window = nullptr;
};

}  // namespace susurra
