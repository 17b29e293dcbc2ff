// The interface of an object that owns one compiled model: loading it from a model folder
// with chosen compute units, optionally prewarmed, and releasing it. Nothing in Tallow
// implements it. The interface adds no synchronisation: each implementation states its own
// thread-safety contract.
#pragma once

#include <filesystem>

#include "platform/ml/ModelConfiguration.hpp"

namespace tallow {

class MLModelLoading {
 public:
  virtual ~MLModelLoading() = default;

  // Loads the compiled model folder `path` on `computeUnits`, running a first prediction
  // when `prewarmMode` is set. Throws what the implementation's loading throws; what the
  // object holds after a failure is the implementation's to say.
  virtual void loadModel(const std::filesystem::path& path, platform::ComputeUnits computeUnits,
                         bool prewarmMode) = 0;
  // Releases the model; harmless when none is loaded.
  virtual void unloadModel() = 0;

  // loadModel(path, computeUnits, false); its error passes on unchanged. An implementation
  // that overrides the three-argument form brings this one back with
  // `using MLModelLoading::loadModel;`.
  void loadModel(const std::filesystem::path& path, platform::ComputeUnits computeUnits) {
    loadModel(path, computeUnits, false);
  }
};

}  // namespace tallow
