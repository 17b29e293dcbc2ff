/*
 * Turns a window of samples into mel features through the shared prediction helper, and answers
 * size queries from the model's description.
 */
#include "Susurra/encoding/FeatureExtractor.hpp"

#include "Susurra/core/Signposts.hpp"
#include "Susurra/decoding/StageFeatureNames.hpp"
#include "Susurra/encoding/StagePrediction.hpp"

namespace susurra {

std::optional<std::int64_t> FeatureExtractor::melCount() const {
  return shapeEntry(Side::output, FeatureNames::melOutput, 1);
}

// Read from the input side, unlike the mel count: an input shape of [480000] gives 480000 samples.
std::optional<std::int64_t> FeatureExtractor::windowSamples() const {
  return shapeEntry(Side::input, FeatureNames::melInput, 0);
}

std::optional<platform::MultiArray> FeatureExtractor::logMelSpectrogram(const platform::MultiArray& audio,
                                                                        std::stop_token stop) {
  // Declared before the prediction so that its scope covers the whole call, including an exit by
  // exception.
  const signposts::ScopedInterval interval("ExtractAudioFeatures", signposts::featureExtractor());
  return predictStage(model(), FeatureNames::melInput, audio, FeatureNames::melOutput, stop);
}

}  // namespace susurra
