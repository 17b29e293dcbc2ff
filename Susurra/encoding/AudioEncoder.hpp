// The audio-encoder stage: one prediction of its model ("melspectrogram_features" in,
// "encoder_output_embeds" out) per window, sizes read from the model's description.
// Thread-safe: predictions may overlap, and load or unload while they run.
#pragma once

#include "Susurra/encoding/AudioEncoding.hpp"
#include "Susurra/models/WhisperMLModel.hpp"

namespace susurra {

class AudioEncoder : public AudioEncoding, public WhisperMLModel {
 public:
  // Entry 1 of the "encoder_output_embeds" output's shape.
  std::optional<std::int64_t> embedSize() const override;
  // Entry 3 of the "encoder_output_embeds" output's shape.
  std::optional<std::int64_t> sequenceLength() const;
  // Throws as FeatureExtractor::logMelSpectrogram.
  std::optional<platform::MultiArray> encodeFeatures(const platform::MultiArray& features,
                                                     std::stop_token stop = {}) override;
};

}  // namespace susurra
