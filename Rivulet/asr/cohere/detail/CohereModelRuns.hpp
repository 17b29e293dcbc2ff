// One encoder pass and the greedy decoder loop of the Cohere recognizer, on the caller's
// models. Stateless; thread-safe as far as the models' predictions are.
#pragma once

#include <cstdint>
#include <vector>

#include "Rivulet/asr/cohere/CohereAsrConfig.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet::detail {

struct CohereEncoding {
  platform::MultiArray hidden;  // "hidden_states"; dimension 1 counts encoder frames
  std::int64_t validFrames = 1;
};

// Feeds the first 3500 frames of 128 rows as "input_features" with "feature_length".
// Throws CohereAsrError(encodingFailed) when "hidden_states" is missing or has no frame
// dimension.
CohereEncoding runCohereEncoder(platform::Model& encoder, const std::vector<std::vector<float>>& paddedMel,
                                std::int64_t featureLength);

struct CohereDecodeOptions {
  CohereAsrConfig::Language language = CohereAsrConfig::Language::english;
  int maxNewTokens = 0;
  float repetitionPenalty = 1.0f;
  int noRepeatNgram = 0;
  bool useStaticSelfMask = true;
};

// The tokens generated after the prompt, without the end token: at most min(10 +
// maxNewTokens, 108) decoder calls. Throws CohereAsrError(decodingFailed) when "logits"
// is missing or empty, or a layer's updated cache is missing or of another shape.
std::vector<std::int64_t> decodeCohereCacheExternal(platform::Model& decoder, const CohereEncoding& encoding,
                                                    const CohereDecodeOptions& options);

}  // namespace rivulet::detail
