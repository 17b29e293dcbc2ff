/*
 * Fetches the model pair into a folder and loads it. downloadAndLoad chains the two steps:
 * download returns the folder, and load opens both stages from it. modelsExist is the completeness
 * test handed to the download, so it must name each file that load depends on.
 */
#include "Rivulet/vad/fsmn/FsmnVadModels.hpp"

#include <string>
#include <utility>

#include "Rivulet/asr/FamilyModelFile.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/models/FunAsrFeatureNames.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/vad/VadError.hpp"
#include "Rivulet/vad/fsmn/FsmnVadFamily.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {
namespace {

// Created on first use, which C++ makes safe across threads.
const AppLogger& fsmnVadModelsLogger() {
  static const AppLogger instance("FsmnVadModels");
  return instance;
}

const std::string kFamily(FsmnVadFamily::family.displayName);

// One stage, given only the input named `fed`.
std::shared_ptr<platform::Model> loadModel(const std::filesystem::path& folder, std::string_view name,
                                           const std::string& stage, std::string_view fed,
                                           platform::ComputeUnits units) {
  return FamilyModelFile::loadSingleInputStage<VadError>(folder, name, stage, fed, units, kFamily);
}

}  // namespace

std::filesystem::path FsmnVadModels::download(bool force, const ProgressHandler& progressHandler,
                                              std::stop_token stop) {
  ModelFolderDownload fetch = ModelFolderDownload::of(FsmnVadFamily::family, Repo::fsmnVad);
  // Must be set before run, which takes its notion of a finished folder from it.
  fetch.isComplete = &modelsExist;
  return fetch.run(force, progressHandler, fsmnVadModelsLogger(), std::move(stop));
}

FsmnVadModels FsmnVadModels::load(const std::filesystem::path& folder) {
  // Braces evaluate in order, so a preprocessor that fails to load throws before the scorer is
  // tried. The order must match the struct's fields, as both have the same type and a swap would
  // compile.
  FsmnVadModels models{
      loadModel(folder, ModelNames::FsmnVad::preprocessor, "preprocessor",
                FunAsrFeatureNames::fsmnVad::waveform, platform::ComputeUnits::cpuOnly),
      loadModel(folder, ModelNames::FsmnVad::scorer, "scorer", FunAsrFeatureNames::fsmnVad::feats,
                platform::ComputeUnits::cpuAndNeuralEngine)};
  fsmnVadModelsLogger().info("Loaded FSMN-VAD models");
  return models;
}

FsmnVadModels FsmnVadModels::downloadAndLoad(const ProgressHandler& progressHandler, std::stop_token stop) {
  return load(download(false, progressHandler, std::move(stop)));
}

bool FsmnVadModels::modelsExist(const std::filesystem::path& folder) {
  // Tests presence and not content; a folder with just one of the two counts as incomplete.
  return std::filesystem::exists(folder / ModelNames::FsmnVad::preprocessorFile) &&
         std::filesystem::exists(folder / ModelNames::FsmnVad::scorerFile);
}

}  // namespace rivulet
