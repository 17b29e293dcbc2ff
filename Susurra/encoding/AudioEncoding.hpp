// The interface of the audio-encoder stage, so that a configuration can put another
// implementation in its place. Implementations are thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>

#include "platform/ml/MultiArray.hpp"

namespace susurra {

class AudioEncoding {
 public:
  virtual ~AudioEncoding() = default;
  virtual std::optional<std::int64_t> embedSize() const = 0;
  // One window's log-mel features in, its encoder embeddings out.
  virtual std::optional<platform::MultiArray> encodeFeatures(const platform::MultiArray& features,
                                                             std::stop_token stop = {}) = 0;
};

}  // namespace susurra
