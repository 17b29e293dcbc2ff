#include "Rivulet/diarization/offline/OfflineDiarizerModels.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"
#include "Rivulet/diarization/offline/PLDAParameters.hpp"
#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/hub/CompiledModelLoader.hpp"
#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNamesSpeaker.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/ml/ComputeUnitsInUse.hpp"

namespace rivulet {
namespace {

namespace Names = ModelNames::OfflineDiarizer;

std::shared_ptr<platform::Model> take(std::map<std::string, std::shared_ptr<platform::Model>>& models,
                                      std::string_view file, std::string_view name) {
  const auto found = models.find(std::string(file));
  if (found == models.end() || !found->second)
    throw OfflineDiarizationError::modelNotLoaded(std::string(name));
  return found->second;
}

}  // namespace

std::filesystem::path OfflineDiarizerModels::defaultModelsDirectory() {
  return MLModelConfigurationUtils::defaultModelsDirectory();
}

OfflineDiarizerModels OfflineDiarizerModels::load(
    const std::optional<std::filesystem::path>& root,
    const std::optional<platform::ModelConfiguration>& configuration,
    const ProgressHandler& progressHandler) {
  const AppLogger logger("OfflineDiarizerModels");
  const std::filesystem::path store = root.value_or(defaultModelsDirectory());
  logger.info("Loading offline diarization models from " + store.string());
  const auto start = std::chrono::steady_clock::now();
  const auto units = configuration ? configuration->computeUnits : platform::ComputeUnits::all;
  // No hub repository holds the models in our format: they are converted from the publisher's
  // checkpoint, unless already there; the hub's fetches below then only load them.
  if (CheckpointInstaller::installUnlessPresent(Repo::diarizer, store, Names::requiredModels(),
                                                DownloadConfig::defaults(), progressHandler))
    logger.info("Made the offline diarization models from their public checkpoint");
  // The embedding trunk's convolutions, most of the diarizer's time, in bfloat16 where the
  // processor has it: about twice as fast, embeddings within 1e-4 of float32's in cosine.
  auto main = CompiledModelLoader::load(
      {.repo = Repo::diarizer,
       .modelNames = {std::string(Names::segmentationFile), std::string(Names::embeddingFile),
                      std::string(Names::pldaRhoFile)},
       .directory = store,
       .computeUnits = units,
       .bfloat16ConvolutionModels = {std::string(Names::embeddingFile)},
       .variant = std::string(Names::variant),
       .config = DownloadConfig::defaults(),
       .progress = progressHandler});
  OfflineDiarizerModels models;
  models.segmentationModel = take(main, Names::segmentationFile, Names::segmentation);
  models.embeddingModel = take(main, Names::embeddingFile, Names::embedding);
  models.pldaRhoModel = take(main, Names::pldaRhoFile, Names::pldaRho);
  auto fbank = ModelHub::loadModels(Repo::diarizer, {std::string(Names::fbankFile)}, store,
                                    platform::ComputeUnits::cpuOnly, std::string(Names::variant),
                                    DownloadConfig::defaults(), progressHandler);
  models.fbankModel = take(fbank, Names::fbankFile, Names::fbank);
  models.pldaPsi = loadPLDAPsi(store);
  models.compilationDuration =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char line[256];
  std::snprintf(
      line, sizeof line,
      "Offline diarization models ready (compile: %.2fs, computeUnits: segmentation/embedding/plda=.%s, "
      "fbank=.cpuOnly)",
      models.compilationDuration, platform::computeUnitsInUseName(units).c_str());
  logger.info(line);
  return models;
}

std::vector<double> OfflineDiarizerModels::loadPLDAPsi(const std::filesystem::path& root) {
  std::optional<std::filesystem::path> file;
  for (const char* folder :
       {"", "speaker-diarization", "speaker-diarization-coreml", "speaker-diarization-offline"}) {
    const std::filesystem::path candidate = root / folder / Names::pldaParameters;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) {
      file = candidate;
      break;
    }
  }
  if (!file)
    throw OfflineDiarizationError::processingFailed("PLDA parameters file not found in " + root.string());
  std::ifstream in(*file, std::ios::binary);
  if (!in) throw OfflineDiarizationError::processingFailed("cannot read " + file->string());
  std::stringstream text;
  text << in.rdbuf();
  return PLDAParameters::psiFromJson(text.str());
}

}  // namespace rivulet
