/*
 * Guards one shared model pointer with a mutex that is held only while the pointer is copied or
 * replaced. Callers work on their own copy, which keeps that model alive after a swap.
 */
#include "Susurra/models/WhisperMLModel.hpp"

namespace susurra {

std::shared_ptr<platform::Model> WhisperMLModel::model() const {
  platform::MutexLock lock(mutex_);
  return model_;
}

void WhisperMLModel::setModel(std::shared_ptr<platform::Model> model) {
  platform::MutexLock lock(mutex_);
  model_ = std::move(model);
}

void WhisperMLModel::loadModel(const std::filesystem::path& path, platform::ComputeUnits computeUnits,
                               bool prewarmMode) {
  platform::ModelConfiguration configuration = configuration_;
  configuration.computeUnits = computeUnits;
  // Loading happens outside the lock, so readers go on with the previous model meanwhile, and a
  // throw leaves it in place.
  auto loaded = platform::Model::load(path, configuration);
  setModel(prewarmMode ? nullptr : std::move(loaded));
}

std::optional<std::int64_t> WhisperMLModel::shapeEntry(Side side, std::string_view name,
                                                       std::size_t index) const {
  // One copy serves all the checks below; it also keeps the description reference valid.
  const auto current = model();
  if (!current) return std::nullopt;
  const auto& description = current->modelDescription();
  const auto* feature = side == Side::input ? description.input(name) : description.output(name);
  if (!feature || feature->shape.size() <= index || feature->shape[index] < 0) return std::nullopt;
  return feature->shape[index];
}

}  // namespace susurra
