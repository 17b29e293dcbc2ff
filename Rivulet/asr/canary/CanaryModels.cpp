#include "Rivulet/asr/canary/CanaryModels.hpp"

#include <system_error>

#include "Rivulet/asr/FamilyModelFile.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

constexpr const char* kFamily = "Canary";

const AppLogger& canaryModelsLogger() { return AppLogger::shared("CanaryModels"); }

platform::ModelConfiguration units(platform::ComputeUnits computeUnits) {
  return platform::ModelConfiguration{.computeUnits = computeUnits};
}

}  // namespace

std::string CanaryModels::encoderBaseName(CanaryPrecision precision) {
  return std::string(platform::contract::modelName(ModelNames::Canary::precisionFiles(precision).encoder));
}

std::string CanaryModels::decoderBaseName(CanaryPrecision precision) {
  return std::string(platform::contract::modelName(ModelNames::Canary::precisionFiles(precision).decoder));
}

platform::ComputeUnits CanaryModels::encoderDecoderComputeUnits(CanaryPrecision precision) {
  return precision == CanaryPrecision::int8 ? platform::ComputeUnits::cpuOnly
                                            : platform::ComputeUnits::cpuAndNeuralEngine;
}

std::filesystem::path CanaryModels::modelsRootDirectory() {
  return MLModelConfigurationUtils::defaultModelsDirectory();
}

std::filesystem::path CanaryModels::modelFolder() {
  return modelsRootDirectory() / Repo(Repo::canary1bV2).folderName();
}

bool CanaryModels::modelsExist(const std::filesystem::path& folder, CanaryPrecision precision) {
  for (const std::string& name : ModelNames::Canary::requiredModels(precision))
    if (!std::filesystem::exists(folder / name)) return false;
  return true;
}

std::filesystem::path CanaryModels::download(CanaryPrecision precision, bool force,
                                             const ProgressHandler& progressHandler) {
  const std::filesystem::path root = modelsRootDirectory();
  const std::filesystem::path folder = modelFolder();
  if (force) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  } else if (modelsExist(folder, precision)) {
    canaryModelsLogger().info("Canary models already present at: " + folder.string());
    return folder;
  }
  // No hub repository holds the set in our format: a precision that conversion makes comes
  // from the public checkpoint first; the hub's own set stays the fallback.
  const Repo repo = Repo::canary1bV2;
  if (CheckpointInstaller::install(repo, PublicCheckpoint::of(repo, rawValue(precision)), root,
                                   DownloadConfig::defaults(), progressHandler) &&
      modelsExist(folder, precision)) {
    canaryModelsLogger().info("Made the Canary models (" + std::string(rawValue(precision)) +
                              ") from the public checkpoint");
    return folder;
  }
  canaryModelsLogger().info("Downloading Canary models (" + std::string(rawValue(precision)) +
                            ") from the model hub...");
  ModelHub::download(Repo::canary1bV2, root, std::string(rawValue(precision)), {}, DownloadConfig::defaults(),
                     progressHandler);
  canaryModelsLogger().info("Successfully downloaded Canary models");
  return folder;
}

CanaryModels CanaryModels::load(const std::filesystem::path& folder, CanaryPrecision precision,
                                const FolderModelLoader& loader) {
  const platform::ModelConfiguration cpu = units(platform::ComputeUnits::cpuOnly);
  const platform::ModelConfiguration encoderDecoder = units(encoderDecoderComputeUnits(precision));
  const platform::ModelConfiguration projection = units(platform::ComputeUnits::cpuAndNeuralEngine);
  CanaryModels models;
  models.preprocessor =
      FamilyModelFile::load(folder, std::string(ModelNames::Canary::preprocessor), cpu, kFamily, loader);
  models.encoder = FamilyModelFile::load(folder, encoderBaseName(precision), encoderDecoder, kFamily, loader);
  models.decoder = FamilyModelFile::load(folder, decoderBaseName(precision), encoderDecoder, kFamily, loader);
  models.projection =
      FamilyModelFile::load(folder, std::string(ModelNames::Canary::projection), projection, kFamily, loader);
  models.tokenizer = std::make_shared<const Tokenizer>(folder / ModelNames::Canary::vocabularyFile);
  models.prompt = CanaryPrompt::fromMetadata(models.decoder->modelDescription().metadata);
  canaryModelsLogger().info("Loaded Canary (encoder/decoder: " + std::string(rawValue(precision)) + ")");
  return models;
}

CanaryModels CanaryModels::downloadAndLoad(CanaryPrecision precision,
                                           const ProgressHandler& progressHandler) {
  return load(download(precision, false, progressHandler), precision);
}

}  // namespace rivulet
