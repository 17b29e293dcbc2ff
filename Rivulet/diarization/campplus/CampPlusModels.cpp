/*
 * Fetches the two CAM++ models into a folder and loads them as a pair. downloadAndLoad chains the
 * two steps: the folder that download returns is what load reads. modelsExist serves as the
 * downloader's test of a complete folder, so it has to agree with what load needs.
 */
#include "Rivulet/diarization/campplus/CampPlusModels.hpp"

#include <string>
#include <utility>

#include "Rivulet/asr/FamilyModelFile.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/DiarizerError.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/models/SpeakerFeatureNames.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {
namespace {

const AppLogger& campPlusModelsLogger() { return AppLogger::shared("CampPlusModels"); }

constexpr const char* kFamily = "CAM++";

// One stage, given only the input named `fed`.
std::shared_ptr<platform::Model> loadModel(const std::filesystem::path& folder, std::string_view name,
                                           const std::string& stage, std::string_view fed,
                                           platform::ComputeUnits units) {
  // The stage label and the fed input's name travel together, so a call has to pair them for the
  // same model.
  return FamilyModelFile::loadSingleInputStage<DiarizerError>(folder, name, stage, fed, units, kFamily);
}

}  // namespace

std::filesystem::path CampPlusModels::download(bool force, const ProgressHandler& progressHandler,
                                               std::stop_token stop) {
  const ModelFolderDownload fetch{.repo = Repo::campPlus,
                                  .texts = ModelFolderDownload::Texts::standard("CAM++"),
                                  .isComplete = &modelsExist};
  return fetch.run(force, progressHandler, campPlusModelsLogger(), std::move(stop));
}

CampPlusModels CampPlusModels::load(const std::filesystem::path& folder) {
  // Braced initialisers run left to right, so the preprocessor loads first and a failure there
  // skips the embedding model. The preprocessor is limited to the CPU; the embedding model may
  // also use the GPU.
  CampPlusModels models{loadModel(folder, ModelNames::CampPlus::preprocessor, "preprocessor",
                                  SpeakerFeatureNames::campPlusWaveform, platform::ComputeUnits::cpuOnly),
                        loadModel(folder, ModelNames::CampPlus::model, "embedding model",
                                  SpeakerFeatureNames::campPlusFeats, platform::ComputeUnits::cpuAndGPU)};
  campPlusModelsLogger().info("Loaded CAM++ speaker-embedding models");
  return models;
}

CampPlusModels CampPlusModels::downloadAndLoad(const ProgressHandler& progressHandler, std::stop_token stop) {
  // Passes false for `force`, so a caller who wants a forced download has to call download and
  // load separately.
  return load(download(false, progressHandler, std::move(stop)));
}

// Tests that both paths exist, not what they hold, so a damaged model surfaces only in load. The
// file names here are separate constants from the names load uses; change them together.
bool CampPlusModels::modelsExist(const std::filesystem::path& folder) {
  return std::filesystem::exists(folder / ModelNames::CampPlus::preprocessorFile) &&
         std::filesystem::exists(folder / ModelNames::CampPlus::modelFile);
}

}  // namespace rivulet
