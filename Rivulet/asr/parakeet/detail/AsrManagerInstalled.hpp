// The recognizer's installed models, taken as one consistent snapshot per operation.
#pragma once

#include "Rivulet/asr/parakeet/AsrManager.hpp"

namespace rivulet {

struct AsrManager::Installed {
  explicit Installed(AsrModels set) : models(std::move(set)) {}

  bool isAvailable() const {
    if (!models.decoder || !models.joint || !models.preprocessor) return false;
    return asr_model_version::hasFusedEncoder(models.version) || models.encoder != nullptr;
  }

  AsrModelVersion version() const { return models.version; }

  AsrModels models;
};

}  // namespace rivulet
