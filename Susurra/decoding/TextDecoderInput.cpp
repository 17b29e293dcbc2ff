/*
 * Bundles the seven arrays of a decoder step so the model can pull each by name. The constructor
 * moves them into public fields, and a lookup reads the field's current value, so replacing a
 * field changes what the next lookup returns.
 */
#include "Susurra/decoding/TextDecoderInput.hpp"

#include "Susurra/decoding/StageFeatureNames.hpp"

namespace susurra {

TextDecoderInput::TextDecoderInput(platform::MultiArray input_idsValue,
                                   platform::MultiArray cache_lengthValue,
                                   platform::MultiArray key_cacheValue, platform::MultiArray value_cacheValue,
                                   platform::MultiArray kv_cache_update_maskValue,
                                   platform::MultiArray encoder_output_embedsValue,
                                   platform::MultiArray decoder_key_padding_maskValue)
    : input_ids(std::move(input_idsValue)),
      cache_length(std::move(cache_lengthValue)),
      key_cache(std::move(key_cacheValue)),
      value_cache(std::move(value_cacheValue)),
      kv_cache_update_mask(std::move(kv_cache_update_maskValue)),
      encoder_output_embeds(std::move(encoder_output_embedsValue)),
      decoder_key_padding_mask(std::move(decoder_key_padding_maskValue)) {}

// These names come from the shared constants, while the lookup below compares literals. Both must
// change together, or a listed name would yield nothing. The braces select the set's
// iterator-range constructor, which builds strings from the C pointers.
std::set<std::string> TextDecoderInput::featureNames() const {
  return {FeatureNames::decoderInputs.begin(), FeatureNames::decoderInputs.end()};
}

std::optional<platform::MultiArray> TextDecoderInput::featureValue(const std::string& name) const {
  if (name == "input_ids") return input_ids;
  if (name == "cache_length") return cache_length;
  if (name == "key_cache") return key_cache;
  if (name == "value_cache") return value_cache;
  if (name == "kv_cache_update_mask") return kv_cache_update_mask;
  if (name == "encoder_output_embeds") return encoder_output_embeds;
  if (name == "decoder_key_padding_mask") return decoder_key_padding_mask;
  return std::nullopt;
}

}  // namespace susurra
