// The recognizer's installed models, taken as one consistent snapshot per operation.
#pragma once

#include <utility>

#include "Rivulet/asr/parakeet/AsrModels.hpp"

namespace rivulet {

struct InstalledAsrModels {
  explicit InstalledAsrModels(AsrModels set) : models(std::move(set)) {}

  bool isAvailable() const {
    if (!models.decoder || !models.joint || !models.preprocessor) return false;
    return asr_model_version::hasFusedEncoder(models.version) || models.encoder != nullptr;
  }

  AsrModelVersion version() const { return models.version; }

  AsrModels models;
};

}  // namespace rivulet
