// One decoder step's input as the decoding loop makes it: a window's decoding inputs, the
// encoder output, and the window's state (none: the call computes the cross-attention afresh).
#pragma once

#include "Susurra/decoder/TextDecoderMLMultiArrayInputType.hpp"
#include "Susurra/decoding/DecodingInputs.hpp"
#include "platform/ml/MultiArray.hpp"

namespace quedra::bench {

inline susurra::TextDecoderMLMultiArrayInputType decoderStepInput(susurra::DecodingInputs& inputs,
                                                                  const platform::MultiArray& encoded,
                                                                  susurra::DecoderWindowState* window) {
  return {inputs.inputIds(),
          inputs.cacheLength(),
          inputs.keyCache(),
          inputs.valueCache(),
          inputs.kvCacheUpdateMask(),
          encoded,
          inputs.decoderKeyPaddingMask(),
          window};
}

}  // namespace quedra::bench
