// What the sliding-window session needs of a streaming engine family: an engine that
// loads its own models and returns to a fresh stream, and a named variant that makes
// engines. Implementations are thread-safe.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

class StreamingAsrManager {
 public:
  virtual ~StreamingAsrManager() = default;
  virtual std::string displayName() const = 0;
  // Makes the engine's own models ready for streaming. Throws when that fails.
  virtual void loadModels() = 0;
  // Clears the engine's per-stream audio, tokens and decoder state, keeping its models.
  // May throw.
  virtual void reset() = 0;
};

class StreamingModelVariant {
 public:
  virtual ~StreamingModelVariant() = default;
  virtual std::string displayName() const = 0;
  // A new engine of the variant with no models loaded (a default configuration when
  // none is given). Never throws.
  virtual std::shared_ptr<StreamingAsrManager> createManager(
      const std::optional<platform::ModelConfiguration>& configuration) const = 0;
};

}  // namespace rivulet
