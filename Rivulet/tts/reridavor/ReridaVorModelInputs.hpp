// The small inputs of the frame loop: token ids as rows of the text-embedding table, and
// the [1, 1, 32] latent sequences and [32] BOS embedding the flow-LM step takes.
// Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Rivulet/tts/reridavor/ReridaVorConstantsBundle.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet::ReridaVorModelInputs {

// One 1024-value row per id; an id outside the table is clamped to its nearest row with a
// warning.
std::vector<std::vector<float>> embedTokens(const std::vector<int>& ids,
                                            const ReridaVorConstantsBundle& constants);
// Throw ReridaVORError::processingFailed for fewer than 32 values.
platform::MultiArray sequenceFromLatent(std::span<const float> latent);
platform::MultiArray nanSequence();  // "no previous frame"
platform::MultiArray bosEmbedding(std::span<const float> values);

}  // namespace rivulet::ReridaVorModelInputs
