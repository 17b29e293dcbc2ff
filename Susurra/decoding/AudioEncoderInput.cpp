/*
 * Presents a single array to a model as a feature provider under the name
 * "melspectrogram_features"; a request for another name yields nothing rather than an error.
 */
#include "Susurra/decoding/AudioEncoderInput.hpp"

namespace susurra {

AudioEncoderInput::AudioEncoderInput(platform::MultiArray melspectrogram_featuresValue)
    : melspectrogram_features(std::move(melspectrogram_featuresValue)) {}

std::set<std::string> AudioEncoderInput::featureNames() const { return {"melspectrogram_features"}; }

std::optional<platform::MultiArray> AudioEncoderInput::featureValue(const std::string& name) const {
  if (name == "melspectrogram_features") return melspectrogram_features;
  return std::nullopt;
}

}  // namespace susurra
