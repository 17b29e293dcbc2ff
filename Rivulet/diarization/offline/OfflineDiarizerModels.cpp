/*
 * Obtains the compiled models and the psi vector for offline diarization and returns them as one
 * value. `load` hands the hub a callback that compiles the models from the store and picks each
 * out of the result by file name; psi is read from the same store once that call has returned. A
 * step that fails throws, so a caller gets a complete value or none.
 */
#include "Rivulet/diarization/offline/OfflineDiarizerModels.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"
#include "Rivulet/diarization/offline/PLDAParameters.hpp"
#include "Rivulet/hub/CompiledModelLoader.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/hub/MonotonicProgress.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNamesSpeaker.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/ml/ComputeUnitsInUse.hpp"

namespace rivulet {
namespace {

namespace Names = ModelNames::OfflineDiarizer;

// Searches by file name but reports a failure under the model's logical name. An entry holding a
// null pointer counts as missing, so a returned model can be dereferenced without a check.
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
    const std::optional<platform::ModelConfiguration>& configuration, const ProgressHandler& progressHandler,
    std::stop_token stop) {
  const AppLogger logger("OfflineDiarizerModels");
  const std::filesystem::path store = root.value_or(defaultModelsDirectory());
  logger.info("Loading offline diarization models from " + store.string());
  const auto start = std::chrono::steady_clock::now();
  // Only computeUnits is taken from the configuration in this function; its other settings have no
  // effect here.
  const auto units = configuration ? configuration->computeUnits : platform::ComputeUnits::all;
  // No hub repository holds the models in our format: they are converted from the publisher's
  // checkpoint unless already there, the hub then only filling in what is still missing.
  const ModelFolderDownload fetch{
      .repo = Repo::diarizer,
      .texts = {.made = "Made the offline diarization models from their public checkpoint"},
      .isComplete = {},
      .variant = std::string(Names::variant),
      .modelsRoot = store};
  const ProgressHandler progress = monotonicProgress(progressHandler);
  // The callback captures store, units and progress by reference, so it must not be kept beyond
  // this call.
  OfflineDiarizerModels models = fetch.load(
      Names::requiredModels(), progress,
      [&] {
        // The embedding trunk's convolutions, most of the diarizer's time, in bfloat16 where the
        // processor has it: about twice as fast, embeddings within 1e-4 of float32's in cosine.
        auto main = CompiledModelLoader::compile(
            {.repo = Repo::diarizer,
             .modelNames = {std::string(Names::segmentationFile), std::string(Names::embeddingFile),
                            std::string(Names::pldaRhoFile)},
             .directory = store,
             .computeUnits = units,
             .bfloat16ConvolutionModels = {std::string(Names::embeddingFile)},
             .progress = progress});
        // The filter bank needs a compile call of its own because computeUnits applies to all
        // models named in one call, and this one stays on the CPU whatever the caller configured.
        auto fbank = CompiledModelLoader::compile({.repo = Repo::diarizer,
                                                   .modelNames = {std::string(Names::fbankFile)},
                                                   .directory = store,
                                                   .computeUnits = platform::ComputeUnits::cpuOnly,
                                                   .progress = progress});
        OfflineDiarizerModels loaded;
        loaded.segmentationModel = take(main, Names::segmentationFile, Names::segmentation);
        loaded.embeddingModel = take(main, Names::embeddingFile, Names::embedding);
        loaded.pldaRhoModel = take(main, Names::pldaRhoFile, Names::pldaRho);
        loaded.fbankModel = take(fbank, Names::fbankFile, Names::fbank);
        return loaded;
      },
      logger, std::move(stop));
  models.pldaPsi = loadPLDAPsi(store);
  // The clock started before the hub call, so the figure includes any download and the psi read as
  // well as compilation.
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
  // The first match wins, so a file in an earlier folder hides one in a later folder.
  for (const char* folder :
       {"", "speaker-diarization", "speaker-diarization-coreml", "speaker-diarization-offline"}) {
    const std::filesystem::path candidate = root / folder / Names::pldaParameters;
    // With an error code, a candidate that cannot be examined counts as absent and the search goes
    // on instead of throwing a filesystem error.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) {
      file = candidate;
      break;
    }
  }
  if (!file)
    throw OfflineDiarizationError::processingFailed("PLDA parameters file not found in " + root.string());
  // The file can still fail to open after being found, for example without read permission, hence
  // a second message. Binary mode passes its bytes on unchanged.
  std::ifstream in(*file, std::ios::binary);
  if (!in) throw OfflineDiarizationError::processingFailed("cannot read " + file->string());
  std::stringstream text;
  text << in.rdbuf();
  return PLDAParameters::psiFromJson(text.str());
}

}  // namespace rivulet
