/*
 * Builds the masks and frame counts that tell the decoder where it may attend, and unpacks its
 * scores. The mask builders write just the blocked tail and count on a new array holding zeros.
 */
#include "Rivulet/asr/cohere/CohereDecoderInputs.hpp"

#include <algorithm>
#include <cmath>

#include "Rivulet/asr/cohere/CohereAsrConfig.hpp"

namespace rivulet::CohereDecoderInputs {

platform::MultiArrayDataType cacheType(const platform::Model& decoder) {
  const platform::FeatureDescription* cache = decoder.modelDescription().input("k_cache_0");
  return cache ? cache->type : platform::MultiArrayDataType::float16;
}

platform::MultiArray buildCrossAttentionMask(std::int64_t encoderSeqLen, std::int64_t encoderValid,
                                             platform::MultiArrayDataType type) {
  platform::MultiArray mask({1, 1, 1, encoderSeqLen}, type);
  // The clamp keeps the start in range: a negative count masks everything, one beyond the length
  // masks nothing.
  for (std::int64_t i = std::clamp<std::int64_t>(encoderValid, 0, encoderSeqLen); i < encoderSeqLen; ++i)
    mask.setValue(i, kMasked);
  return mask;
}

platform::MultiArray buildSelfAttentionMask(std::int64_t step, bool useStatic,
                                            platform::MultiArrayDataType type) {
  if (!useStatic) return platform::MultiArray({1, 1, 1, step + 1}, type);
  const std::int64_t positions = CohereAsrConfig::maxSeqLen;
  platform::MultiArray mask({1, 1, 1, positions}, type);
  // At step 0 positions 1 to 107 are masked; at step 107 the loop has nothing left to mask.
  for (std::int64_t i = std::max<std::int64_t>(step + 1, 0); i < positions; ++i) mask.setValue(i, kMasked);
  return mask;
}

std::vector<float> copyLogitsFloat32(const platform::MultiArray& logits) {
  // The float32 copy leaves one element type to read below, whatever type the decoder answers in.
  const platform::MultiArray dense = logits.copy(platform::MultiArrayDataType::float32);
  const float* data = dense.data<float>();
  return std::vector<float>(data, data + dense.count());
}

std::int64_t encoderValidFrames(std::int64_t featureLength, std::int64_t encoderSeqLen,
                                std::int64_t melFrames, std::int64_t encoderFrames) {
  // melFrames must not be 0. Multiplying first keeps whole ratios exact, so ceil adds no stray
  // frame; 1000 of 3500 mel frames with 438 encoder frames give 125.14, hence 126.
  const double ratio = static_cast<double>(featureLength) * static_cast<double>(encoderFrames) /
                       static_cast<double>(melFrames);
  return std::max<std::int64_t>(1, std::min(encoderSeqLen, static_cast<std::int64_t>(std::ceil(ratio))));
}

}  // namespace rivulet::CohereDecoderInputs
