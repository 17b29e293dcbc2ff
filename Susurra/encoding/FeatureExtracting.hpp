// The interface of the mel-spectrogram stage, so that a configuration can put another
// implementation in its place. Implementations are thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>

#include "platform/ml/MultiArray.hpp"

namespace susurra {

class FeatureExtracting {
 public:
  virtual ~FeatureExtracting() = default;
  virtual std::optional<std::int64_t> melCount() const = 0;
  virtual std::optional<std::int64_t> windowSamples() const = 0;
  // One window's samples in, its log-mel features out.
  virtual std::optional<platform::MultiArray> logMelSpectrogram(const platform::MultiArray& audio,
                                                                std::stop_token stop = {}) = 0;
};

}  // namespace susurra
