/*
 * Passes the model set's hub calls on to the static functions that do the work, adding no state,
 * retry or error handling of its own. Results and exceptions therefore reach the caller as they
 * come.
 */
#include "Rivulet/asr/parakeet/AsrModelsHub.hpp"

#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

AsrModelsHub& AsrModelsHub::modelHub() {
  // A function-local static is built on first use, and the language makes that safe when several
  // threads arrive together.
  static AsrModelsHub hub;
  return hub;
}

std::map<std::string, std::shared_ptr<platform::Model>> AsrModelsHub::loadModels(
    Repo repo, const std::vector<std::string>& modelNames, const std::filesystem::path& directory,
    platform::ComputeUnits computeUnits, const std::optional<std::string>& variant,
    const DownloadConfig& config, const ProgressHandler& progress, std::stop_token stop) {
  return ModelHub::loadModels(repo, modelNames, directory, computeUnits, variant, config, progress,
                              std::move(stop));
}

std::string AsrModelsHub::fetchFile(const platform::Url& url, std::string_view description, int maxAttempts,
                                    double minBackoff, std::stop_token stop) {
  return ModelHub::fetchFile(url, description, maxAttempts, minBackoff, std::move(stop));
}

// Unlike loadModels, this takes no download settings from the caller; the defaults are filled in
// here.
bool AsrModelsHub::installFromCheckpoint(Repo repo, const std::filesystem::path& modelsDirectory,
                                         const ProgressHandler& progress, std::stop_token stop) {
  return CheckpointInstaller::install(repo, modelsDirectory, DownloadConfig::defaults(), progress,
                                      std::move(stop));
}

}  // namespace rivulet
