#include "Rivulet/diarization/online/DiarizerModels.hpp"

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/DiarizerError.hpp"
#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNamesSpeaker.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

const ModelNameSet& DiarizerModels::requiredModelNames() { return ModelNames::Diarizer::requiredModels(); }

std::filesystem::path DiarizerModels::defaultModelsDirectory() {
  return MLModelConfigurationUtils::defaultModelsDirectory(Repo(Repo::diarizer).folderName());
}

platform::ModelConfiguration DiarizerModels::defaultConfiguration() {
  platform::ModelConfiguration configuration;
  configuration.allowLowPrecisionAccumulationOnGPU = true;
  configuration.computeUnits =
      std::getenv("CI") != nullptr ? platform::ComputeUnits::cpuAndNeuralEngine : platform::ComputeUnits::all;
  return configuration;
}

DiarizerModels DiarizerModels::download(const std::optional<std::filesystem::path>& directory,
                                        const std::optional<platform::ModelConfiguration>& configuration,
                                        const ProgressHandler& progressHandler) {
  const AppLogger logger("DiarizerModels");
  logger.info("Checking for diarizer models...");
  const auto start = std::chrono::steady_clock::now();
  const std::filesystem::path folder = directory.value_or(defaultModelsDirectory());
  const platform::ModelConfiguration chosen = configuration.value_or(defaultConfiguration());
  const std::vector<std::string> names(requiredModelNames().begin(), requiredModelNames().end());
  // No hub repository holds the models in our format: they are converted from the publisher's
  // checkpoint, unless already there; the hub's fetch below then only loads them.
  if (CheckpointInstaller::installUnlessPresent(Repo::diarizer, folder.parent_path(), requiredModelNames(),
                                                DownloadConfig::defaults(), progressHandler))
    logger.info("Made the diarizer models from their public checkpoint");
  auto models = ModelHub::loadModels(Repo::diarizer, names, folder.parent_path(), chosen.computeUnits,
                                     std::nullopt, DownloadConfig::defaults(), progressHandler);
  const auto segmentation = models.find(std::string(ModelNames::Diarizer::segmentationFile));
  const auto embedding = models.find(std::string(ModelNames::Diarizer::embeddingFile));
  if (segmentation == models.end() || !segmentation->second || embedding == models.end() ||
      !embedding->second)
    throw DiarizerError::modelDownloadFailed();
  return {segmentation->second, embedding->second, secondsSince(start)};
}

DiarizerModels DiarizerModels::load(const std::optional<std::filesystem::path>& directory,
                                    const std::optional<platform::ModelConfiguration>& configuration,
                                    const ProgressHandler& progressHandler) {
  return download(directory.value_or(defaultModelsDirectory()), configuration, progressHandler);
}

DiarizerModels DiarizerModels::downloadIfNeeded(
    const std::optional<std::filesystem::path>& directory,
    const std::optional<platform::ModelConfiguration>& configuration,
    const ProgressHandler& progressHandler) {
  return download(directory, configuration, progressHandler);
}

DiarizerModels DiarizerModels::load(const std::filesystem::path& localSegmentationModel,
                                    const std::filesystem::path& localEmbeddingModel,
                                    const std::optional<platform::ModelConfiguration>& configuration) {
  const AppLogger logger("DiarizerModels");
  logger.info("Loading predownloaded models");
  const platform::ModelConfiguration chosen = configuration.value_or(defaultConfiguration());
  const auto start = std::chrono::steady_clock::now();
  auto segmentation = platform::Model::load(localSegmentationModel, chosen);
  auto embedding = platform::Model::load(localEmbeddingModel, chosen);
  return {std::move(segmentation), std::move(embedding), secondsSince(start)};
}

}  // namespace rivulet
