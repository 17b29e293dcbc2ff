// What one prediction of its model returned, read by feature name. Wraps the prediction's
// provider (shared). Thread-safe as far as the wrapped provider is.
#pragma once

#include <memory>

#include "platform/ml/FeatureProvider.hpp"

namespace susurra {

class AudioEncoderOutput : public platform::FeatureProvider {
 public:
  explicit AudioEncoderOutput(std::shared_ptr<const platform::FeatureProvider> features);
  // A dictionary provider holding the array under "encoder_output_embeds".
  explicit AudioEncoderOutput(platform::MultiArray encoder_output_embeds);

  // "encoder_output_embeds"; throws WhisperError when the provider lacks it.
  platform::MultiArray encoder_output_embeds() const;
  // The same array with half-precision elements (converted when it has others).
  platform::MultiArray encoder_output_embedsShapedArray() const;

  std::set<std::string> featureNames() const override;
  std::optional<platform::MultiArray> featureValue(const std::string& name) const override;

 private:
  std::shared_ptr<const platform::FeatureProvider> provider_;
};

}  // namespace susurra
