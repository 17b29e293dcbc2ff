// The joint model's input, built once per decoding call around two reusable arrays: data
// written into them between predictions becomes the next input without a new provider.
// Thread-compatible: one decoding at a time.
#pragma once

#include "Rivulet/models/ParakeetFeatureNames.hpp"
#include "platform/ml/FeatureProvider.hpp"

namespace rivulet {

class ReusableJointInputProvider final : public platform::FeatureProvider {
 public:
  ReusableJointInputProvider(platform::MultiArray encoderStep, platform::MultiArray decoderStep)
      : encoderStep_(std::move(encoderStep)), decoderStep_(std::move(decoderStep)) {}

  // Exactly "encoder_step" and "decoder_step".
  std::set<std::string> featureNames() const override {
    return {ParakeetFeatureNames::encoderStep, ParakeetFeatureNames::decoderStep};
  }
  // The arrays themselves (sharing their memory); nothing for any other name.
  std::optional<platform::MultiArray> featureValue(const std::string& name) const override {
    if (name == ParakeetFeatureNames::encoderStep) return encoderStep_;
    if (name == ParakeetFeatureNames::decoderStep) return decoderStep_;
    return std::nullopt;
  }

  const platform::MultiArray& encoderStep() const { return encoderStep_; }
  const platform::MultiArray& decoderStep() const { return decoderStep_; }

 private:
  platform::MultiArray encoderStep_;
  platform::MultiArray decoderStep_;
};

}  // namespace rivulet
