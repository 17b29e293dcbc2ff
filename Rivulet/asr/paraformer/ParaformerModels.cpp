/*
 * Names the files a precision needs, loads them from a folder and checks that each model takes the
 * inputs the recognizer feeds it. The required-file list and the load calls both get the encoder
 * and decoder names from the same two functions, which keeps them in step. load returns a set only
 * after the models, their inputs and the vocabulary have passed; an exception on the way discards
 * what was loaded.
 */
#include "Rivulet/asr/paraformer/ParaformerModels.hpp"

#include "Rivulet/asr/FamilyModelFile.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/models/FunAsrFeatureNames.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"

namespace rivulet {
namespace {

namespace names = ModelNames::ParaformerZh;
constexpr const char* kFamily = "Paraformer";

}  // namespace

// The repository has one set of files: no variant chooses among them.
FamilyModelFolder ParaformerModels::familyFolder(ParaformerPrecision precision) {
  return {.repo = kRepo, .family = kFamily, .requiredFiles = requiredFiles(precision)};
}

const AppLogger& ParaformerModels::logger() { return AppLogger::shared("ParaformerModels"); }

ModelNameSet ParaformerModels::requiredFiles(ParaformerPrecision precision) {
  // The extension is added here because the base names lack it; load passes the bare names on.
  return {std::string(names::preprocessorFile), std::string(encoderBaseName(precision)) + ".mlmodelc",
          std::string(names::cifAlphasFile), std::string(decoderBaseName(precision)) + ".mlmodelc",
          std::string(names::vocabularyFile)};
}

ParaformerModels ParaformerModels::load(const std::filesystem::path& folder, ParaformerPrecision precision) {
  const platform::ModelConfiguration cpu{.computeUnits = platform::ComputeUnits::cpuOnly};
  // Used for every model but the preprocessor, which stays on the CPU.
  const platform::ModelConfiguration accelerated{.computeUnits = platform::ComputeUnits::cpuAndNeuralEngine};
  ParaformerModels models;
  models.preprocessor = FamilyModelFile::load(folder, std::string(names::preprocessor), cpu, kFamily);
  models.encoder =
      FamilyModelFile::load(folder, std::string(encoderBaseName(precision)), accelerated, kFamily);
  models.cifAlphas = FamilyModelFile::load(folder, std::string(names::cifAlphas), accelerated, kFamily);
  models.decoder =
      FamilyModelFile::load(folder, std::string(decoderBaseName(precision)), accelerated, kFamily);
  namespace fed = FunAsrFeatureNames::paraformer;
  // Checking names now makes a mismatch show at load instead of at the first prediction. These
  // lists must match the dictionaries that ParaformerManager::run builds.
  FamilyModelFile::requireInputs(*models.preprocessor, {fed::waveform}, kFamily,
                                 std::string(names::preprocessor));
  FamilyModelFile::requireInputs(*models.encoder, {fed::speech, fed::speechLengths}, kFamily,
                                 std::string(encoderBaseName(precision)));
  FamilyModelFile::requireInputs(*models.cifAlphas, {fed::encoderOutput}, kFamily,
                                 std::string(names::cifAlphas));
  FamilyModelFile::requireInputs(*models.decoder,
                                 {fed::encoder, fed::encoderLength, fed::acoustic, fed::tokenCount}, kFamily,
                                 std::string(decoderBaseName(precision)));
  // Read last, so a bad vocab.json is reported only after the models have loaded.
  models.vocabulary = FamilyModelFile::loadVocabulary(folder);
  logger().info("Loaded Paraformer (encoder/decoder: " + std::string(rawValue(precision)) +
                ", vocab: " + std::to_string(models.vocabulary.size()) + ")");
  return models;
}

}  // namespace rivulet
