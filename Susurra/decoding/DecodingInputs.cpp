/*
 * Keeps the arrays of one transcription task together and rewinds them between attempts. A rewind
 * touches only the cache length and the two masks, which spares clearing the large caches.
 */
#include "Susurra/decoding/DecodingInputs.hpp"

#include <algorithm>

namespace susurra {

DecodingInputs::DecodingInputs(std::vector<std::int64_t> initialPrompt, platform::MultiArray inputIds,
                               platform::MultiArray cacheLength, platform::MultiArray keyCache,
                               platform::MultiArray valueCache, platform::MultiArray alignmentWeights,
                               platform::MultiArray kvCacheUpdateMask,
                               platform::MultiArray decoderKeyPaddingMask)
    : initialPrompt_(std::move(initialPrompt)),
      inputIds_(std::move(inputIds)),
      cacheLength_(std::move(cacheLength)),
      keyCache_(std::move(keyCache)),
      valueCache_(std::move(valueCache)),
      alignmentWeights_(std::move(alignmentWeights)),
      kvCacheUpdateMask_(std::move(kvCacheUpdateMask)),
      decoderKeyPaddingMask_(std::move(decoderKeyPaddingMask)) {}

void DecodingInputs::reset(std::int64_t maxTokenContext) {
  // Clamped so that a context the masks cannot hold never writes past them.
  const std::int64_t positions = std::min(kvCacheUpdateMask_.count(), decoderKeyPaddingMask_.count());
  // With masks of 224 positions, a context of 448 becomes 224 and 0 becomes 1. The inner max keeps
  // the upper bound at 1 or more, since std::clamp is undefined when its bounds cross.
  const std::int64_t context =
      std::clamp<std::int64_t>(maxTokenContext, 1, std::max<std::int64_t>(positions, 1));
  if (cacheLength_.count() > 0) cacheLength_.setValue(0, 0);
  if (positions == 0) return;
  decoderKeyPaddingMask_.setValue(0, 0);
  kvCacheUpdateMask_.setValue(0, 1);
  // Positions from context on keep what they hold, so the context must cover the positions the
  // previous attempt used.
  for (std::int64_t i = 1; i < context; ++i) {
    decoderKeyPaddingMask_.setValue(i, kMaskedPosition);
    kvCacheUpdateMask_.setValue(i, 0);
  }
}

}  // namespace susurra
