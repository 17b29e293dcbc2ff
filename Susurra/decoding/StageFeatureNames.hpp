// The feature names the mel-spectrogram, audio-encoder and text-decoder models take and give.
// Constants; thread-safe.
#pragma once

#include <array>

namespace susurra::FeatureNames {

inline constexpr const char* melInput = "audio";
inline constexpr const char* melOutput = "melspectrogram_features";
inline constexpr const char* encoderInput = "melspectrogram_features";
inline constexpr const char* encoderOutput = "encoder_output_embeds";
inline constexpr std::array<const char*, 7> decoderInputs = {"input_ids",
                                                             "cache_length",
                                                             "key_cache",
                                                             "value_cache",
                                                             "kv_cache_update_mask",
                                                             "encoder_output_embeds",
                                                             "decoder_key_padding_mask"};
inline constexpr std::array<const char*, 4> decoderOutputs = {
    "logits", "key_cache_updates", "value_cache_updates", "alignment_heads_weights"};

}  // namespace susurra::FeatureNames
