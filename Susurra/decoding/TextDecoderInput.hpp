// The input features of one prediction of its model, each in a field named like the feature.
// Stores the arrays unchanged (shared, not copied) and checks neither shape nor element
// type. Thread-compatible.
#pragma once

#include "platform/ml/FeatureProvider.hpp"

namespace susurra {

class TextDecoderInput : public platform::FeatureProvider {
 public:
  TextDecoderInput(platform::MultiArray input_ids, platform::MultiArray cache_length,
                   platform::MultiArray key_cache, platform::MultiArray value_cache,
                   platform::MultiArray kv_cache_update_mask, platform::MultiArray encoder_output_embeds,
                   platform::MultiArray decoder_key_padding_mask);

  std::set<std::string> featureNames() const override;
  // The field's array for one of the class's names; nothing for any other name.
  std::optional<platform::MultiArray> featureValue(const std::string& name) const override;

  platform::MultiArray input_ids;
  platform::MultiArray cache_length;
  platform::MultiArray key_cache;
  platform::MultiArray value_cache;
  platform::MultiArray kv_cache_update_mask;
  platform::MultiArray encoder_output_embeds;
  platform::MultiArray decoder_key_padding_mask;
};

}  // namespace susurra
