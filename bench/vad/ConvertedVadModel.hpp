// Where the programs here find the converted Silero model: the folder given (the set's folder
// the converter printed, or the compiled model inside it), else the set in the user's models
// folder. Loaded directly, never fetched.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/ml/Model.hpp"

namespace vad_programs {

inline std::shared_ptr<platform::Model> loadConvertedVadModel(
    const std::optional<std::filesystem::path>& folder, int threadCount = 0) {
  const std::string name(rivulet::ModelNames::VAD::sileroVadFile);
  std::filesystem::path model =
      folder ? *folder : rivulet::MLModelConfigurationUtils::defaultModelsDirectory("silero-vad") / name;
  if (!std::filesystem::exists(model / "model.json")) model /= name;
  if (!std::filesystem::exists(model / "model.json"))
    throw std::runtime_error(
        "no converted voice-activity model at " + model.parent_path().string() +
        ": convert the publisher's silero_vad.onnx (from the silero-vad wheel on PyPI) with "
        "convert-model in the install's libexec/quedra/, or name a converted folder with "
        "--model");
  platform::ModelConfiguration configuration;
  configuration.computeUnits = platform::ComputeUnits::cpuOnly;
  configuration.threadCount = threadCount;
  return platform::Model::load(model, configuration);
}

}  // namespace vad_programs
