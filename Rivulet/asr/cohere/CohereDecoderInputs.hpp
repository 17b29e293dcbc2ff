// The arrays the Cohere decoder is fed beside its token: the attention masks (0 where
// attention may go, -10000 where it may not) in the caches' element type, and the scores it
// answers with as floats. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ml/Model.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet::CohereDecoderInputs {

inline constexpr float kMasked = -10000.0f;

// The element type the decoder declares for "k_cache_0"; float16 when it declares none.
platform::MultiArrayDataType cacheType(const platform::Model& decoder);

// [1, 1, 1, encoderSeqLen]: 0 before min(encoderSeqLen, max(encoderValid, 0)), masked after.
platform::MultiArray buildCrossAttentionMask(std::int64_t encoderSeqLen, std::int64_t encoderValid,
                                             platform::MultiArrayDataType type);

// With `useStatic`, [1, 1, 1, maxSeqLen] with the positions after `step` masked; without,
// [1, 1, 1, step + 1] all 0.
platform::MultiArray buildSelfAttentionMask(std::int64_t step, bool useStatic,
                                            platform::MultiArrayDataType type);

// The array's elements in row-major order as floats (index = token id, whatever the shape).
std::vector<float> copyLogitsFloat32(const platform::MultiArray& logits);

// Encoder frames that carry audio: max(1, min(encoderSeqLen, ceil(featureLength ×
// encoderFrames / melFrames))).
std::int64_t encoderValidFrames(std::int64_t featureLength, std::int64_t encoderSeqLen,
                                std::int64_t melFrames, std::int64_t encoderFrames);

}  // namespace rivulet::CohereDecoderInputs
