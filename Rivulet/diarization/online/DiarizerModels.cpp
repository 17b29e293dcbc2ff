/*
 * Obtains both models as one value, by way of the hub or from two given paths. The hub entry
 * points all end in download, which hands ModelFolderDownload the required names and a conversion
 * callback, then picks the two models out of the returned map by file name. The local load
 * bypasses that and opens each path directly. Both routes time themselves and store the seconds in
 * the result, which DiarizerManager later reports among its timings.
 */
#include "Rivulet/diarization/online/DiarizerModels.hpp"

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/diarization/DiarizerError.hpp"
#include "Rivulet/hub/CompiledModelLoader.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/hub/MonotonicProgress.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNamesSpeaker.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

const ModelNameSet& DiarizerModels::requiredModelNames() { return ModelNames::Diarizer::requiredModels(); }

std::filesystem::path DiarizerModels::defaultModelsDirectory() {
  return MLModelConfigurationUtils::defaultModelsDirectory(Repo(Repo::diarizer).folderName());
}

platform::ModelConfiguration DiarizerModels::defaultConfiguration() {
  platform::ModelConfiguration configuration;
  configuration.allowLowPrecisionAccumulationOnGPU = true;
  // Only the presence of the variable counts, so CI set to 0 or to nothing also selects
  // cpuAndNeuralEngine.
  configuration.computeUnits =
      std::getenv("CI") != nullptr ? platform::ComputeUnits::cpuAndNeuralEngine : platform::ComputeUnits::all;
  return configuration;
}

DiarizerModels DiarizerModels::download(const std::optional<std::filesystem::path>& directory,
                                        const std::optional<platform::ModelConfiguration>& configuration,
                                        const ProgressHandler& progressHandler, std::stop_token stop) {
  const AppLogger logger("DiarizerModels");
  logger.info("Checking for diarizer models...");
  // The clock starts before any fetching, so the reported duration includes conversion and
  // download time, not just model loading.
  const auto start = std::chrono::steady_clock::now();
  // Only the parent of this path is used below: /data/models/mine leads to /data/models, and the
  // last component has no effect.
  const std::filesystem::path folder = directory.value_or(defaultModelsDirectory());
  // On this route just computeUnits is taken from the configuration; the local load passes it on
  // whole.
  const platform::ModelConfiguration chosen = configuration.value_or(defaultConfiguration());
  const std::vector<std::string> names(requiredModelNames().begin(), requiredModelNames().end());
  // No hub repository holds the models in our format: they are converted from the publisher's
  // checkpoint unless already there, the hub then only filling in what is still missing.
  const ModelFolderDownload fetch{.repo = Repo::diarizer,
                                  .texts = {.made = "Made the diarizer models from their public checkpoint"},
                                  .isComplete = {},
                                  .modelsRoot = folder.parent_path()};
  // The fetch and the conversion share this one wrapped handler, so the caller's handler is
  // reached through a single wrapper whichever of them reports.
  const ProgressHandler progress = monotonicProgress(progressHandler);
  // The callback borrows names, folder, chosen and progress by reference, so it must not be kept
  // beyond this call.
  auto models = fetch.load(
      requiredModelNames(), progress,
      [&] {
        return CompiledModelLoader::compile({.repo = Repo::diarizer,
                                             .modelNames = names,
                                             .directory = folder.parent_path(),
                                             .computeUnits = chosen.computeUnits,
                                             .progress = progress});
      },
      logger, std::move(stop));
  const auto segmentation = models.find(std::string(ModelNames::Diarizer::segmentationFile));
  const auto embedding = models.find(std::string(ModelNames::Diarizer::embeddingFile));
  // An absent name and a null model count as the same failure, so a returned value holds two
  // usable pointers. Each end test must stay ahead of the dereference beside it.
  if (segmentation == models.end() || !segmentation->second || embedding == models.end() ||
      !embedding->second)
    throw DiarizerError::modelDownloadFailed();
  // The values follow the struct's member order. Both models have the same type, so swapping them
  // would still compile.
  return {segmentation->second, embedding->second, secondsSince(start)};
}

// A path as the second argument selects the other load instead, because a path does not convert to
// a model configuration.
DiarizerModels DiarizerModels::load(const std::optional<std::filesystem::path>& directory,
                                    const std::optional<platform::ModelConfiguration>& configuration,
                                    const ProgressHandler& progressHandler, std::stop_token stop) {
  return download(directory.value_or(defaultModelsDirectory()), configuration, progressHandler,
                  std::move(stop));
}

// Makes no check of its own for existing files; it forwards everything to download, where the
// fetch deals with what is already there.
DiarizerModels DiarizerModels::downloadIfNeeded(
    const std::optional<std::filesystem::path>& directory,
    const std::optional<platform::ModelConfiguration>& configuration, const ProgressHandler& progressHandler,
    std::stop_token stop) {
  return download(directory, configuration, progressHandler, std::move(stop));
}

DiarizerModels DiarizerModels::load(const std::filesystem::path& localSegmentationModel,
                                    const std::filesystem::path& localEmbeddingModel,
                                    const std::optional<platform::ModelConfiguration>& configuration) {
  const AppLogger logger("DiarizerModels");
  logger.info("Loading predownloaded models");
  const platform::ModelConfiguration chosen = configuration.value_or(defaultConfiguration());
  // Here the duration covers the two model loads alone.
  const auto start = std::chrono::steady_clock::now();
  auto segmentation = platform::Model::load(localSegmentationModel, chosen);
  auto embedding = platform::Model::load(localEmbeddingModel, chosen);
  return {std::move(segmentation), std::move(embedding), secondsSince(start)};
}

}  // namespace rivulet
