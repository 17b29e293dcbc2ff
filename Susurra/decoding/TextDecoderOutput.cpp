/*
 * Exposes a decoder prediction through named reads of one shared provider. Required outputs pass
 * through a single helper that throws when one is absent, while alignment weights stay optional.
 * The ShapedArray variants build on the plain getters, so they inherit that behaviour and then
 * ensure half-precision elements.
 */
#include "Susurra/decoding/TextDecoderOutput.hpp"

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/decoding/StageOutputReading.hpp"

namespace susurra {

TextDecoderOutput::TextDecoderOutput(std::shared_ptr<const platform::FeatureProvider> features)
    : provider_(std::move(features)) {}

// Only three names enter the dictionary, so an object built this way reports no alignment weights.
TextDecoderOutput::TextDecoderOutput(platform::MultiArray logits, platform::MultiArray key_cache_updates,
                                     platform::MultiArray value_cache_updates,
                                     const platform::MultiArray& /*logits_argmax*/)
    : provider_(std::make_shared<platform::DictionaryFeatureProvider>(
          platform::FeatureDictionary{{"logits", std::move(logits)},
                                      {"key_cache_updates", std::move(key_cache_updates)},
                                      {"value_cache_updates", std::move(value_cache_updates)}})) {}

// Looks the name up afresh on each call, so a missing output surfaces when it is first read, not
// at construction.
platform::MultiArray TextDecoderOutput::required(const std::string& name) const {
  return detail::requiredArray(
      *provider_, name, [](std::string m) { return WhisperError::decodingLogitsFailed(std::move(m)); });
}

platform::MultiArray TextDecoderOutput::logits() const { return required("logits"); }
platform::MultiArray TextDecoderOutput::logitsShapedArray() const { return detail::halfPrecision(logits()); }
platform::MultiArray TextDecoderOutput::key_cache_updates() const { return required("key_cache_updates"); }
platform::MultiArray TextDecoderOutput::key_cache_updatesShapedArray() const {
  return detail::halfPrecision(key_cache_updates());
}
platform::MultiArray TextDecoderOutput::value_cache_updates() const {
  return required("value_cache_updates");
}
platform::MultiArray TextDecoderOutput::value_cache_updatesShapedArray() const {
  return detail::halfPrecision(value_cache_updates());
}

// Bypasses the throwing helper because absence is a normal answer here.
std::optional<platform::MultiArray> TextDecoderOutput::alignment_heads_weights() const {
  return provider_->featureValue("alignment_heads_weights");
}

std::optional<platform::MultiArray> TextDecoderOutput::alignment_heads_weightsShapedArray() const {
  auto weights = alignment_heads_weights();
  // Absence must be handled before conversion, since dereferencing an empty optional is undefined.
  if (!weights) return std::nullopt;
  return detail::halfPrecision(*weights);
}

std::set<std::string> TextDecoderOutput::featureNames() const { return provider_->featureNames(); }

std::optional<platform::MultiArray> TextDecoderOutput::featureValue(const std::string& name) const {
  return provider_->featureValue(name);
}

}  // namespace susurra
