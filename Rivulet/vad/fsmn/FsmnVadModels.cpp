#include "Rivulet/vad/fsmn/FsmnVadModels.hpp"

#include <string>

#include "Rivulet/asr/FamilyModelFile.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {
namespace {

const AppLogger& fsmnVadModelsLogger() {
  static const AppLogger instance("FsmnVadModels");
  return instance;
}

std::shared_ptr<platform::Model> loadModel(const std::filesystem::path& folder, std::string_view name,
                                           platform::ComputeUnits units) {
  return FamilyModelFile::load(folder, std::string(name), {.computeUnits = units}, "FSMN-VAD");
}

}  // namespace

std::filesystem::path FsmnVadModels::download(bool force, const ProgressHandler& progressHandler) {
  return ModelFolderDownload{Repo::fsmnVad, "FSMN-VAD", &modelsExist}.run(force, progressHandler,
                                                                          fsmnVadModelsLogger());
}

FsmnVadModels FsmnVadModels::load(const std::filesystem::path& folder) {
  FsmnVadModels models{
      loadModel(folder, ModelNames::FsmnVad::preprocessor, platform::ComputeUnits::cpuOnly),
      loadModel(folder, ModelNames::FsmnVad::scorer, platform::ComputeUnits::cpuAndNeuralEngine)};
  fsmnVadModelsLogger().info("Loaded FSMN-VAD models");
  return models;
}

FsmnVadModels FsmnVadModels::downloadAndLoad(const ProgressHandler& progressHandler) {
  return load(download(false, progressHandler));
}

bool FsmnVadModels::modelsExist(const std::filesystem::path& folder) {
  return std::filesystem::exists(folder / ModelNames::FsmnVad::preprocessorFile) &&
         std::filesystem::exists(folder / ModelNames::FsmnVad::scorerFile);
}

}  // namespace rivulet
