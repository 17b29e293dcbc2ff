#include "Rivulet/vad/fsmn/FsmnVadModels.hpp"

#include <string>
#include <system_error>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/ml/PackagedModelLoading.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {
namespace {

const AppLogger& logger() {
  static const AppLogger instance("FsmnVadModels");
  return instance;
}

std::shared_ptr<platform::Model> loadModel(const std::filesystem::path& folder, std::string_view name,
                                           platform::ComputeUnits units) {
  platform::ModelConfiguration configuration;
  configuration.computeUnits = units;
  std::shared_ptr<platform::Model> model = loadCompiledOrPackagedModel(folder, name, configuration);
  if (!model) throw ASRError::processingFailed("FSMN-VAD model not found: " + std::string(name));
  return model;
}

}  // namespace

std::filesystem::path FsmnVadModels::download(bool force, const ProgressHandler& progressHandler) {
  const std::filesystem::path root = MLModelConfigurationUtils::defaultModelsDirectory();
  const std::filesystem::path folder = root / "fsmn-vad";
  if (force) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  } else if (modelsExist(folder)) {
    logger().info("FSMN-VAD models already present at: " + folder.string());
    return folder;
  }
  logger().info("Downloading FSMN-VAD models from HuggingFace...");
  ModelHub::download(Repo::fsmnVad, root, std::nullopt, {}, DownloadConfig::defaults(), progressHandler);
  return folder;
}

FsmnVadModels FsmnVadModels::load(const std::filesystem::path& folder) {
  FsmnVadModels models{
      loadModel(folder, ModelNames::FsmnVad::preprocessor, platform::ComputeUnits::cpuOnly),
      loadModel(folder, ModelNames::FsmnVad::scorer, platform::ComputeUnits::cpuAndNeuralEngine)};
  logger().info("Loaded FSMN-VAD models");
  return models;
}

FsmnVadModels FsmnVadModels::downloadAndLoad(const ProgressHandler& progressHandler) {
  return load(download(false, progressHandler));
}

bool FsmnVadModels::modelsExist(const std::filesystem::path& folder) {
  return std::filesystem::exists(folder / ModelNames::FsmnVad::preprocessorFile) &&
         std::filesystem::exists(folder / ModelNames::FsmnVad::scorerFile);
}

}  // namespace rivulet
