// A model stage that holds one loaded model, or none, under its own lock: load, unload and
// read it from any thread. A prediction keeps the model it read at its start, so loading or
// unloading while predictions run is safe. Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/core/Mutex.hpp"
#include "platform/ml/Model.hpp"

namespace susurra {

class WhisperMLModel {
 public:
  // `configuration` is how the stage's model is loaded (its compute units aside).
  explicit WhisperMLModel(platform::ModelConfiguration configuration = {})
      : configuration_(std::move(configuration)) {}
  virtual ~WhisperMLModel() = default;
  WhisperMLModel(const WhisperMLModel&) = delete;
  WhisperMLModel& operator=(const WhisperMLModel&) = delete;

  std::shared_ptr<platform::Model> model() const;
  void setModel(std::shared_ptr<platform::Model> model);

  // Loads the compiled model at `path` with `computeUnits` and keeps it; in prewarm mode the
  // loaded model is dropped and the stage is left empty. Throws platform::ModelError.
  void loadModel(const std::filesystem::path& path, platform::ComputeUnits computeUnits,
                 bool prewarmMode = false);
  void unloadModel() { setModel(nullptr); }

 protected:
  enum class Side { input, output };
  // Entry `index` of the shape of feature `name`, read afresh from the current model;
  // absent without a model or feature, or when the shape is shorter or that entry flexible.
  std::optional<std::int64_t> shapeEntry(Side side, std::string_view name, std::size_t index) const;

 private:
  const platform::ModelConfiguration configuration_;
  mutable platform::Mutex mutex_;
  std::shared_ptr<platform::Model> model_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace susurra
