// The mel-spectrogram stage: one prediction of its model ("audio" in,
// "melspectrogram_features" out) per window, sizes read from the model's description.
// Thread-safe: predictions may overlap, and load or unload while they run.
#pragma once

#include "Susurra/encoding/FeatureExtracting.hpp"
#include "Susurra/models/WhisperMLModel.hpp"

namespace susurra {

class FeatureExtractor : public FeatureExtracting, public WhisperMLModel {
 public:
  // Entry 1 of the "melspectrogram_features" output's shape.
  std::optional<std::int64_t> melCount() const override;
  // Entry 0 of the "audio" input's shape.
  std::optional<std::int64_t> windowSamples() const override;
  // Throws WhisperError(modelsUnavailable) "Models are unavailable" without a model,
  // platform::CancellationError when `stop` is requested (before predicting), the model's
  // ModelError unchanged, and WhisperError(audioProcessingFailed) when the output lacks the
  // feature.
  std::optional<platform::MultiArray> logMelSpectrogram(const platform::MultiArray& audio,
                                                        std::stop_token stop = {}) override;
};

}  // namespace susurra
