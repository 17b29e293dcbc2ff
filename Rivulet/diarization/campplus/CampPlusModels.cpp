#include "Rivulet/diarization/campplus/CampPlusModels.hpp"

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
  static const AppLogger instance("CampPlusModels");
  return instance;
}

std::shared_ptr<platform::Model> loadModel(const std::filesystem::path& folder, std::string_view name,
                                           platform::ComputeUnits units) {
  platform::ModelConfiguration configuration;
  configuration.computeUnits = units;
  std::shared_ptr<platform::Model> model = loadCompiledOrPackagedModel(folder, name, configuration);
  if (!model) throw ASRError::processingFailed("CAM++ model not found: " + std::string(name));
  return model;
}

}  // namespace

std::filesystem::path CampPlusModels::download(bool force, const ProgressHandler& progressHandler) {
  const std::filesystem::path root = MLModelConfigurationUtils::defaultModelsDirectory();
  const std::filesystem::path folder = root / "campplus";
  if (force) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  } else if (modelsExist(folder)) {
    logger().info("CAM++ models already present at: " + folder.string());
    return folder;
  }
  logger().info("Downloading CAM++ models from HuggingFace...");
  ModelHub::download(Repo::campPlus, root, std::nullopt, {}, DownloadConfig::defaults(), progressHandler);
  return folder;
}

CampPlusModels CampPlusModels::load(const std::filesystem::path& folder) {
  CampPlusModels models{
      loadModel(folder, ModelNames::CampPlus::preprocessor, platform::ComputeUnits::cpuOnly),
      loadModel(folder, ModelNames::CampPlus::model, platform::ComputeUnits::cpuAndGPU)};
  logger().info("Loaded CAM++ speaker-embedding models");
  return models;
}

CampPlusModels CampPlusModels::downloadAndLoad(const ProgressHandler& progressHandler) {
  return load(download(false, progressHandler));
}

bool CampPlusModels::modelsExist(const std::filesystem::path& folder) {
  return std::filesystem::exists(folder / ModelNames::CampPlus::preprocessorFile) &&
         std::filesystem::exists(folder / ModelNames::CampPlus::modelFile);
}

}  // namespace rivulet
