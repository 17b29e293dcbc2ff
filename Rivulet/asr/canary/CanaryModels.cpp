/*
 * Finds, fetches and loads the files of one precision and returns them as a single set. The
 * precision decides the encoder and decoder names, their compute units and which files count as
 * complete; the other parts are the same for each precision. `download` yields the folder that
 * `load` then reads, and `downloadAndLoad` chains the two.
 */
#include "Rivulet/asr/canary/CanaryModels.hpp"

#include <utility>

#include "Rivulet/asr/FamilyModelFile.hpp"
#include "Rivulet/asr/canary/CanaryFamily.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

const std::string kFamily(CanaryFamily::family.displayName);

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

// Encoder and decoder share this choice: int8 runs on the CPU alone, and any other precision may
// also use the Neural Engine.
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
                                             const ProgressHandler& progressHandler, std::stop_token stop) {
  // No hub repository holds the set in our format: a precision that conversion makes comes
  // from the public checkpoint first; the hub's own set stays the fallback.
  ModelFolderDownload fetch =
      ModelFolderDownload::of(CanaryFamily::family, Repo::canary1bV2, std::string(rawValue(precision)));
  // Only this precision's required names are asked for, so files of another precision alone do not
  // make the folder complete unless the names are the same.
  fetch.isComplete = [precision](const std::filesystem::path& folder) {
    return modelsExist(folder, precision);
  };
  fetch.modelsRoot = modelsRootDirectory();
  return fetch.run(force, progressHandler, canaryModelsLogger(), std::move(stop));
}

CanaryModels CanaryModels::load(const std::filesystem::path& folder, CanaryPrecision precision,
                                const FolderModelLoader& loader) {
  // Only the encoder and decoder follow the precision. The preprocessor stays on the CPU, and the
  // projection may use the Neural Engine even in an int8 set.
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
  // The decoder has to be loaded before this line, because the prompt comes from its metadata. If
  // this or an earlier step throws, the local set is dropped and the caller gets no half-filled
  // one.
  models.prompt = CanaryPrompt::fromMetadata(models.decoder->modelDescription().metadata);
  canaryModelsLogger().info("Loaded Canary (encoder/decoder: " + std::string(rawValue(precision)) + ")");
  return models;
}

CanaryModels CanaryModels::downloadAndLoad(CanaryPrecision precision, const ProgressHandler& progressHandler,
                                           std::stop_token stop) {
  // With `force` false, the existing folder is not deleted first.
  return load(download(precision, false, progressHandler, std::move(stop)), precision);
}

}  // namespace rivulet
