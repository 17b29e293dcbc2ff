// The two model calls that make one latent frame: the flow-LM step (previous latent and
// caches in; hidden output, end-of-speech logit and new caches out) and the flow decode
// (hidden output and seeded Gaussian noise in; a 32-value latent out). Stateless; the
// caller owns the cache state and the generator and passes them in-out.
#pragma once

#include <vector>

#include "Rivulet/tts/reridavor/ReridaVorKVCache.hpp"
#include "Rivulet/tts/reridavor/ReridaVorLayerKeys.hpp"
#include "Rivulet/tts/reridavor/SeededRNG.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet::ReridaVorFlow {

struct StepOutput {
  std::vector<float> transformerOut;  // the first 1024 values of the hidden output
  float eosLogit = 0.0F;              // raw, no sigmoid
};

// Feeds "sequence" ([1, 1, 32]), "bos_emb" ([32], combined layout only) and the caches.
// Throws ReridaVORError::processingFailed for missing keys or outputs; model errors pass
// through. On success the state holds the model's new caches.
StepOutput runFlowLMStep(const platform::MultiArray& sequence, const platform::MultiArray& bosEmb,
                         ReridaVorKVCacheState& state, platform::Model& model,
                         const ReridaVorLayerKeys& keys);

// Draws the frame's 32 noise values (even when the call fails later), then runs the flow
// decoder. Throws processingFailed when its output is missing or short.
std::vector<float> flowDecode(const std::vector<float>& transformerOut, float temperature,
                              platform::Model& model, SeededRNG& rng);

}  // namespace rivulet::ReridaVorFlow
