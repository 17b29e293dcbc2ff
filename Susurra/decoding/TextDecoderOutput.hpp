// What one prediction of the text-decoder model returned, read by feature name. Wraps the
// prediction's provider (shared). Thread-safe as far as the wrapped provider is.
#pragma once

#include <memory>
#include <optional>

#include "platform/ml/FeatureProvider.hpp"

namespace susurra {

class TextDecoderOutput : public platform::FeatureProvider {
 public:
  explicit TextDecoderOutput(std::shared_ptr<const platform::FeatureProvider> features);
  // A dictionary provider holding the first three arrays under their feature names;
  // `logits_argmax` is accepted and not kept.
  TextDecoderOutput(platform::MultiArray logits, platform::MultiArray key_cache_updates,
                    platform::MultiArray value_cache_updates, const platform::MultiArray& logits_argmax);

  // The required outputs; each throws WhisperError(decodingLogitsFailed) when missing.
  platform::MultiArray logits() const;
  platform::MultiArray logitsShapedArray() const;
  platform::MultiArray key_cache_updates() const;
  platform::MultiArray key_cache_updatesShapedArray() const;
  platform::MultiArray value_cache_updates() const;
  platform::MultiArray value_cache_updatesShapedArray() const;
  // Absent when the model has no alignment-heads output.
  std::optional<platform::MultiArray> alignment_heads_weights() const;
  std::optional<platform::MultiArray> alignment_heads_weightsShapedArray() const;

  std::set<std::string> featureNames() const override;
  std::optional<platform::MultiArray> featureValue(const std::string& name) const override;

 private:
  platform::MultiArray required(const std::string& name) const;

  std::shared_ptr<const platform::FeatureProvider> provider_;
};

}  // namespace susurra
