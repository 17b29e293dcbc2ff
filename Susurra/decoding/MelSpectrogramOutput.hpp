// What one prediction of its model returned, read by feature name. Wraps the prediction's
// provider (shared). Thread-safe as far as the wrapped provider is.
#pragma once

#include <memory>

#include "platform/ml/FeatureProvider.hpp"

namespace susurra {

class MelSpectrogramOutput : public platform::FeatureProvider {
 public:
  explicit MelSpectrogramOutput(std::shared_ptr<const platform::FeatureProvider> features);
  // A dictionary provider holding the array under "melspectrogram_features".
  explicit MelSpectrogramOutput(platform::MultiArray melspectrogram_features);

  // "melspectrogram_features"; throws WhisperError when the provider lacks it.
  platform::MultiArray melspectrogramFeatures() const;
  // The same array with half-precision elements (converted when it has others).
  platform::MultiArray melspectrogram_featuresShapedArray() const;

  std::set<std::string> featureNames() const override;
  std::optional<platform::MultiArray> featureValue(const std::string& name) const override;

 private:
  std::shared_ptr<const platform::FeatureProvider> provider_;
};

}  // namespace susurra
