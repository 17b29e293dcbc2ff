/*
 * Gives typed access to a mel-spectrogram prediction by forwarding reads to one wrapped provider.
 * Both constructors fill the same pointer, which must not be null because reads dereference it
 * without a check.
 */
#include "Susurra/decoding/MelSpectrogramOutput.hpp"

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/decoding/StageOutputReading.hpp"

namespace susurra {

MelSpectrogramOutput::MelSpectrogramOutput(std::shared_ptr<const platform::FeatureProvider> features)
    : provider_(std::move(features)) {}

MelSpectrogramOutput::MelSpectrogramOutput(platform::MultiArray melspectrogram_features)
    : provider_(std::make_shared<platform::DictionaryFeatureProvider>(
          platform::FeatureDictionary{{"melspectrogram_features", std::move(melspectrogram_features)}})) {}

platform::MultiArray MelSpectrogramOutput::melspectrogramFeatures() const {
  // The lambda chooses the error kind, so the shared reader can report a missing feature as an
  // audio failure here and as a logits failure for the decoder.
  return detail::requiredArray(*provider_, "melspectrogram_features", [](std::string m) {
    return WhisperError::audioProcessingFailed(std::move(m));
  });
}

platform::MultiArray MelSpectrogramOutput::melspectrogram_featuresShapedArray() const {
  return detail::halfPrecision(melspectrogramFeatures());
}

std::set<std::string> MelSpectrogramOutput::featureNames() const { return provider_->featureNames(); }

std::optional<platform::MultiArray> MelSpectrogramOutput::featureValue(const std::string& name) const {
  return provider_->featureValue(name);
}

}  // namespace susurra
