#include "Rivulet/asr/sensevoice/SenseVoiceModels.hpp"

#include "Rivulet/asr/FamilyModelFile.hpp"
#include "Rivulet/asr/FamilyModelFolder.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/models/FunAsrFeatureNames.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"

namespace rivulet {
namespace {

namespace names = ModelNames::SenseVoice;
constexpr const char* kFamily = "SenseVoice";

const AppLogger& senseVoiceModelsLogger() { return AppLogger::shared("SenseVoiceModels"); }

// The hub's ready set holds every precision; the precision's name chooses among them.
FamilyModelFolder familyFolder(SenseVoiceEncoderPrecision precision) {
  return {.repo = Repo::senseVoiceSmall,
          .family = kFamily,
          .requiredFiles = SenseVoiceModels::requiredFiles(precision),
          .variant = std::string(rawValue(precision))};
}

}  // namespace

std::filesystem::path SenseVoiceModels::modelsRootDirectory() {
  return FamilyModelFolder::modelsRootDirectory();
}

std::filesystem::path SenseVoiceModels::modelFolder() {
  return FamilyModelFolder::folderOf(Repo::senseVoiceSmall);
}

ModelNameSet SenseVoiceModels::requiredFiles(SenseVoiceEncoderPrecision precision) {
  return {std::string(names::preprocessorFile), std::string(encoderBaseName(precision)) + ".mlmodelc",
          std::string(names::vocabularyFile)};
}

bool SenseVoiceModels::modelsExist(const std::filesystem::path& folder,
                                   SenseVoiceEncoderPrecision precision) {
  return familyFolder(precision).holdsSet(folder);
}

std::filesystem::path SenseVoiceModels::download(SenseVoiceEncoderPrecision precision, bool force,
                                                 const ProgressHandler& progressHandler,
                                                 std::stop_token stop) {
  return familyFolder(precision).download(force, progressHandler, senseVoiceModelsLogger(), std::move(stop));
}

SenseVoiceModels SenseVoiceModels::downloadAndLoad(SenseVoiceEncoderPrecision precision,
                                                   const ProgressHandler& progressHandler,
                                                   std::stop_token stop) {
  return familyFolder(precision).downloadAndLoad(
      progressHandler, [precision] { return load(modelFolder(), precision); }, std::move(stop));
}

SenseVoiceModels SenseVoiceModels::load(const std::filesystem::path& folder,
                                        SenseVoiceEncoderPrecision precision) {
  SenseVoiceModels models;
  models.preprocessor = FamilyModelFile::load(folder, std::string(names::preprocessor),
                                              {.computeUnits = platform::ComputeUnits::cpuOnly}, kFamily);
  models.encoder = FamilyModelFile::load(folder, std::string(encoderBaseName(precision)),
                                         {.computeUnits = encoderComputeUnits(precision)}, kFamily);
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
