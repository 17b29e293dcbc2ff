#include "Rivulet/asr/sensevoice/SenseVoiceModels.hpp"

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

namespace names = ModelNames::SenseVoice;
constexpr const char* kFamily = "SenseVoice";

const AppLogger& senseVoiceModelsLogger() {
  static const AppLogger instance("SenseVoiceModels");
  return instance;
}

platform::ModelConfiguration configuration(platform::ComputeUnits units) {
  platform::ModelConfiguration configuration;
  configuration.computeUnits = units;
  return configuration;
}

}  // namespace

std::filesystem::path SenseVoiceModels::modelsRootDirectory() {
  return MLModelConfigurationUtils::defaultModelsDirectory();
}

std::filesystem::path SenseVoiceModels::modelFolder() {
  return modelsRootDirectory() / Repo(Repo::senseVoiceSmall).folderName();
}

ModelNameSet SenseVoiceModels::requiredFiles(SenseVoiceEncoderPrecision precision) {
  return {std::string(names::preprocessorFile), std::string(encoderBaseName(precision)) + ".mlmodelc",
          std::string(names::vocabularyFile)};
}

bool SenseVoiceModels::modelsExist(const std::filesystem::path& folder,
                                   SenseVoiceEncoderPrecision precision) {
  return ModelCache::incompleteFiles(folder, requiredFiles(precision)).empty();
}

std::filesystem::path SenseVoiceModels::download(SenseVoiceEncoderPrecision precision, bool force,
                                                 const ProgressHandler& progressHandler,
                                                 std::stop_token stop) {
  const ModelFolderDownload fetch{
      .repo = Repo::senseVoiceSmall,
      .displayName = kFamily,
      .isComplete =
          [precision](const std::filesystem::path& folder) { return modelsExist(folder, precision); },
      .variant = std::string(rawValue(precision)),
      .logsDownloaded = true};
  return fetch.run(force, progressHandler, senseVoiceModelsLogger(), std::move(stop));
}

SenseVoiceModels SenseVoiceModels::downloadAndLoad(SenseVoiceEncoderPrecision precision,
                                                   const ProgressHandler& progressHandler,
                                                   std::stop_token stop) {
  // The checkpoint first, unless the set is there; the hub then finds what it needs.
  CheckpointInstaller::installUnlessPresent(Repo::senseVoiceSmall, modelsRootDirectory(),
                                            requiredFiles(precision), DownloadConfig::defaults(),
                                            progressHandler, stop);
  return ModelHub::loadWithRecovery(
      Repo::senseVoiceSmall, modelsRootDirectory(), requiredFiles(precision),
      std::string(rawValue(precision)), DownloadConfig::defaults(), progressHandler,
      [precision] { return load(modelFolder(), precision); }, std::move(stop));
}

SenseVoiceModels SenseVoiceModels::load(const std::filesystem::path& folder,
                                        SenseVoiceEncoderPrecision precision) {
  SenseVoiceModels models;
  models.preprocessor = FamilyModelFile::load(folder, std::string(names::preprocessor),
                                              configuration(platform::ComputeUnits::cpuOnly), kFamily);
  models.encoder = FamilyModelFile::load(folder, std::string(encoderBaseName(precision)),
                                         configuration(encoderComputeUnits(precision)), kFamily);
  namespace fed = FunAsrFeatureNames::senseVoice;
  FamilyModelFile::requireInputs(*models.preprocessor, {fed::waveform}, kFamily,
                                 std::string(names::preprocessor));
  FamilyModelFile::requireInputs(*models.encoder,
                                 {fed::speech, fed::speechLengths, fed::language, fed::textNorm}, kFamily,
                                 std::string(encoderBaseName(precision)));
  models.vocabulary = FamilyModelFile::loadVocabulary(folder);
  senseVoiceModelsLogger().info("Loaded SenseVoice (encoder: " + std::string(rawValue(precision)) +
                                ", vocab: " + std::to_string(models.vocabulary.size()) + ")");
  return models;
}

}  // namespace rivulet
