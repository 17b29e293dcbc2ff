// The input features of one prediction of its model, each in a field named like the feature.
// Stores the arrays unchanged (shared, not copied) and checks neither shape nor element
// type. Thread-compatible.
#pragma once

#include "platform/ml/FeatureProvider.hpp"

namespace susurra {

class MelSpectrogramInput : public platform::FeatureProvider {
 public:
  explicit MelSpectrogramInput(platform::MultiArray audio);

  std::set<std::string> featureNames() const override;
  // The field's array for one of the class's names; nothing for any other name.
  std::optional<platform::MultiArray> featureValue(const std::string& name) const override;

  platform::MultiArray audio;
};

}  // namespace susurra
