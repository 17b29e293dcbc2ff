// What the sliding-window session needs of a named streaming engine: its name and a new,
// unloaded engine. Implementations are immutable and thread-safe.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Rivulet/asr/StreamingAsrManager.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

class StreamingEngineMaker {
 public:
  virtual ~StreamingEngineMaker() = default;
  virtual std::string displayName() const = 0;
  // A new engine with no models loaded (a default configuration when none is given).
  // Throws only for an engine family this build does not have.
  virtual std::shared_ptr<StreamingAsrManager> createManager(
      const std::optional<platform::ModelConfiguration>& configuration) const = 0;
};

}  // namespace rivulet
