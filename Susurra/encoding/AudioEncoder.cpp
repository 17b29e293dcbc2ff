/*
 * Runs the encoder model through the shared prediction helper and answers size queries from its
 * output description. With an output shape of [1, 512, 1, 1500], the embedding size is 512 and the
 * sequence length 1500.
 */
#include "Susurra/encoding/AudioEncoder.hpp"

#include "Susurra/core/Signposts.hpp"
#include "Susurra/decoding/StageFeatureNames.hpp"
#include "Susurra/encoding/StagePrediction.hpp"

namespace susurra {

std::optional<std::int64_t> AudioEncoder::embedSize() const {
  return shapeEntry(Side::output, FeatureNames::encoderOutput, 1);
}

std::optional<std::int64_t> AudioEncoder::sequenceLength() const {
  return shapeEntry(Side::output, FeatureNames::encoderOutput, 3);
}

std::optional<platform::MultiArray> AudioEncoder::encodeFeatures(const platform::MultiArray& features,
                                                                 std::stop_token stop) {
  // The interval needs a named local: it then lives until return, spanning the prediction, whereas
  // a temporary would end immediately.
  const signposts::ScopedInterval interval("EncodeAudio", signposts::audioEncoding());
  return predictStage(model(), FeatureNames::encoderInput, features, FeatureNames::encoderOutput, stop);
}

}  // namespace susurra
