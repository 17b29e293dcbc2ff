#include "Rivulet/asr/paraformer/ParaformerModels.hpp"

#include "Rivulet/asr/FamilyModelFile.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/FunAsrFeatureNames.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"

namespace rivulet {
namespace {

namespace names = ModelNames::ParaformerZh;
constexpr const char* kFamily = "Paraformer";
// The repository has one set of files: no variant chooses among them.
const std::optional<std::string> kNoVariant;

const AppLogger& paraformerModelsLogger() {
  static const AppLogger instance("ParaformerModels");
  return instance;
}

platform::ModelConfiguration configuration(platform::ComputeUnits units) {
  platform::ModelConfiguration configuration;
  configuration.computeUnits = units;
  return configuration;
}

}  // namespace

std::filesystem::path ParaformerModels::modelsRootDirectory() {
  return MLModelConfigurationUtils::defaultModelsDirectory();
}

std::filesystem::path ParaformerModels::modelFolder() {
  return modelsRootDirectory() / Repo(Repo::paraformerLargeZh).folderName();
}

ModelNameSet ParaformerModels::requiredFiles(ParaformerPrecision precision) {
  return {std::string(names::preprocessorFile), std::string(encoderBaseName(precision)) + ".mlmodelc",
          std::string(names::cifAlphasFile), std::string(decoderBaseName(precision)) + ".mlmodelc",
          std::string(names::vocabularyFile)};
}

bool ParaformerModels::modelsExist(const std::filesystem::path& folder, ParaformerPrecision precision) {
  return ModelCache::incompleteFiles(folder, requiredFiles(precision)).empty();
}

std::filesystem::path ParaformerModels::download(ParaformerPrecision precision, bool force,
                                                 const ProgressHandler& progressHandler,
                                                 std::stop_token stop) {
  const ModelFolderDownload fetch{
      .repo = Repo::paraformerLargeZh,
      .displayName = kFamily,
      .isComplete =
          [precision](const std::filesystem::path& folder) { return modelsExist(folder, precision); },
      .logsDownloaded = true};
  return fetch.run(force, progressHandler, paraformerModelsLogger(), std::move(stop));
}

ParaformerModels ParaformerModels::downloadAndLoad(ParaformerPrecision precision,
                                                   const ProgressHandler& progressHandler,
                                                   std::stop_token stop) {
  // The checkpoint first, unless the set is there; the hub then finds what it needs.
  CheckpointInstaller::installUnlessPresent(Repo::paraformerLargeZh, modelsRootDirectory(),
                                            requiredFiles(precision), DownloadConfig::defaults(),
                                            progressHandler, stop);
  return ModelHub::loadWithRecovery(
      Repo::paraformerLargeZh, modelsRootDirectory(), requiredFiles(precision), kNoVariant,
      DownloadConfig::defaults(), progressHandler, [precision] { return load(modelFolder(), precision); },
      std::move(stop));
}

ParaformerModels ParaformerModels::load(const std::filesystem::path& folder, ParaformerPrecision precision) {
  const auto cpu = configuration(platform::ComputeUnits::cpuOnly);
  const auto accelerated = configuration(platform::ComputeUnits::cpuAndNeuralEngine);
  ParaformerModels models;
  models.preprocessor = FamilyModelFile::load(folder, std::string(names::preprocessor), cpu, kFamily);
  models.encoder =
      FamilyModelFile::load(folder, std::string(encoderBaseName(precision)), accelerated, kFamily);
  models.cifAlphas = FamilyModelFile::load(folder, std::string(names::cifAlphas), accelerated, kFamily);
  models.decoder =
      FamilyModelFile::load(folder, std::string(decoderBaseName(precision)), accelerated, kFamily);
  namespace fed = FunAsrFeatureNames::paraformer;
  FamilyModelFile::requireInputs(*models.preprocessor, {fed::waveform}, kFamily,
                                 std::string(names::preprocessor));
  FamilyModelFile::requireInputs(*models.encoder, {fed::speech, fed::speechLengths}, kFamily,
                                 std::string(encoderBaseName(precision)));
  FamilyModelFile::requireInputs(*models.cifAlphas, {fed::encoderOutput}, kFamily,
                                 std::string(names::cifAlphas));
  FamilyModelFile::requireInputs(*models.decoder,
                                 {fed::encoder, fed::encoderLength, fed::acoustic, fed::tokenCount}, kFamily,
                                 std::string(decoderBaseName(precision)));
  models.vocabulary = FamilyModelFile::loadVocabulary(folder);
  paraformerModelsLogger().info("Loaded Paraformer (encoder/decoder: " + std::string(rawValue(precision)) +
                                ", vocab: " + std::to_string(models.vocabulary.size()) + ")");
  return models;
}

}  // namespace rivulet
