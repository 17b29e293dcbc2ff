// The named inputs and outputs a window passes between the recognizer's models: the
// preprocessor's samples, the encoder's inputs and the arrays read back from them.
//
// Stateless; every function may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

class AsrWindowFeatures {
 public:
  // "audio_signal" [1, N] float32 (from the shared array cache; hand it back with
  // sharedMLArrayCache().returnArray when done) and "audio_length" [1] int32.
  static platform::DictionaryFeatureProvider preparePreprocessorInput(
      std::span<const float> audio, std::optional<std::int64_t> actualLength);
  // The encoder's declared inputs from the preprocessor output, falling back to the
  // original input. Throws ASRError::processingFailed("Missing required encoder input: ...").
  static platform::DictionaryFeatureProvider prepareEncoderInput(
      const platform::Model& encoder, const platform::DictionaryFeatureProvider& preprocessorOutput,
      const platform::FeatureProvider& originalInput);
  // A new array of `shape` and `dataType` with element 0 set to `value`.
  static platform::MultiArray createScalarArray(std::int64_t value, const std::vector<std::int64_t>& shape,
                                                platform::MultiArrayDataType dataType);
  // The feature as an array; ASRError::processingFailed(errorMessage) when it is missing.
  static platform::MultiArray extractFeatureValue(const platform::FeatureProvider& provider,
                                                  const std::string& key, const std::string& errorMessage);
  // A provider over the features (a later name replaces an earlier one).
  static platform::DictionaryFeatureProvider createFeatureProvider(
      const std::vector<std::pair<std::string, platform::MultiArray>>& features);
};

}  // namespace rivulet
