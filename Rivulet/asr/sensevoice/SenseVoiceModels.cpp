/*
 * Describes and loads the model set for one encoder precision. familyFolder hands the repository,
 * the required files and the variant name to the shared base, while load builds the set from a
 * folder: both models first, then a check of their input names, then the vocabulary. Each
 * precision changes only the encoder's name and compute units; the preprocessor and the vocabulary
 * are common to all.
 */
#include "Rivulet/asr/sensevoice/SenseVoiceModels.hpp"

#include "Rivulet/asr/FamilyModelFile.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/models/FunAsrFeatureNames.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"

namespace rivulet {
namespace {

namespace names = ModelNames::SenseVoice;
constexpr const char* kFamily = "SenseVoice";

}  // namespace

// The hub's ready set holds every precision; the precision's name chooses among them.
FamilyModelFolder SenseVoiceModels::familyFolder(SenseVoiceEncoderPrecision precision) {
  return {.repo = kRepo,
          .family = kFamily,
          .requiredFiles = requiredFiles(precision),
          .variant = std::string(rawValue(precision))};
}

const AppLogger& SenseVoiceModels::logger() { return AppLogger::shared("SenseVoiceModels"); }

ModelNameSet SenseVoiceModels::requiredFiles(SenseVoiceEncoderPrecision precision) {
  // encoderBaseName carries no extension, so it is added here; load passes the bare name instead.
  // Only the chosen precision's encoder is listed, so a folder without the other two still counts
  // as complete.
  return {std::string(names::preprocessorFile), std::string(encoderBaseName(precision)) + ".mlmodelc",
          std::string(names::vocabularyFile)};
}

SenseVoiceModels SenseVoiceModels::load(const std::filesystem::path& folder,
                                        SenseVoiceEncoderPrecision precision) {
  SenseVoiceModels models;
  // The preprocessor is bound to the CPU whatever the precision; only the encoder's compute units
  // depend on it.
  models.preprocessor = FamilyModelFile::load(folder, std::string(names::preprocessor),
                                              {.computeUnits = platform::ComputeUnits::cpuOnly}, kFamily);
  models.encoder = FamilyModelFile::load(folder, std::string(encoderBaseName(precision)),
                                         {.computeUnits = encoderComputeUnits(precision)}, kFamily);
  namespace fed = FunAsrFeatureNames::senseVoice;
  // These are the names under which SenseVoiceManager::transcribe feeds the two models. Checking
  // them at load makes a mismatched model fail here rather than at the first transcription, so a
  // new input has to be added in both places.
  FamilyModelFile::requireInputs(*models.preprocessor, {fed::waveform}, kFamily,
                                 std::string(names::preprocessor));
  FamilyModelFile::requireInputs(*models.encoder,
                                 {fed::speech, fed::speechLengths, fed::language, fed::textNorm}, kFamily,
                                 std::string(encoderBaseName(precision)));
  models.vocabulary = FamilyModelFile::loadVocabulary(folder);
  logger().info("Loaded SenseVoice (encoder: " + std::string(rawValue(precision)) +
                ", vocab: " + std::to_string(models.vocabulary.size()) + ")");
  return models;
}

}  // namespace rivulet
