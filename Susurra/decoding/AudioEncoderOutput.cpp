/*
 * Gives access by name to the array an encoder prediction returned. Both constructors end in one
 * shared provider, so the accessors and the FeatureProvider overrides read the same source whether
 * it came from a prediction or was built around a single array.
 */
#include "Susurra/decoding/AudioEncoderOutput.hpp"

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/decoding/StageOutputReading.hpp"

namespace susurra {

AudioEncoderOutput::AudioEncoderOutput(std::shared_ptr<const platform::FeatureProvider> features)
    : provider_(std::move(features)) {}

AudioEncoderOutput::AudioEncoderOutput(platform::MultiArray encoder_output_embeds)
    : provider_(std::make_shared<platform::DictionaryFeatureProvider>(
          platform::FeatureDictionary{{"encoder_output_embeds", std::move(encoder_output_embeds)}})) {}

platform::MultiArray AudioEncoderOutput::encoder_output_embeds() const {
  // The lambda chooses the error for a failed read, so this stage reports it as
  // audioProcessingFailed.
  return detail::requiredArray(*provider_, "encoder_output_embeds", [](std::string m) {
    return WhisperError::audioProcessingFailed(std::move(m));
  });
}

platform::MultiArray AudioEncoderOutput::encoder_output_embedsShapedArray() const {
  return detail::halfPrecision(encoder_output_embeds());
}

std::set<std::string> AudioEncoderOutput::featureNames() const { return provider_->featureNames(); }

std::optional<platform::MultiArray> AudioEncoderOutput::featureValue(const std::string& name) const {
  return provider_->featureValue(name);
}

}  // namespace susurra
