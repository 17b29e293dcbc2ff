/*
 * Forwards each hub operation to the type that carries it out, packing long parameter lists into
 * option structs on the way. It holds no state of its own: the offline switch and the shared
 * session belong to HFClient. Results and exceptions come back unchanged, as nothing is caught
 * here. Loading with recovery is a template and so is defined in the header, on top of
 * LoadRecovery.
 */
#include "Rivulet/hub/ModelHub.hpp"

#include <utility>

#include "Rivulet/hub/CompiledModelLoader.hpp"
#include "Rivulet/hub/FileFetcher.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/LoadFailureDiagnosis.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/hub/RepositoryDownloader.hpp"

namespace rivulet {

namespace fs = std::filesystem;

bool ModelHub::offlineMode() { return HFClient::offlineMode(); }
void ModelHub::setOfflineMode(bool on) { HFClient::setOfflineMode(on); }
std::shared_ptr<const platform::HttpClient> ModelHub::session() { return HFClient::session(); }

void ModelHub::download(Repo repo, const fs::path& modelsDirectory, const std::optional<std::string>& variant,
                        const ModelNameSet& additionalModelNames, const DownloadConfig& config,
                        const ProgressHandler& progressHandler,
                        const std::optional<platform::HttpClientConfiguration>& configuration,
                        std::stop_token stop) {
  // The fields are named, and C++ demands that they stay in the order the struct declares them.
  // `modelsDirectory` is the parent folder, to which the repository's folder name is added; a
  // caller must not pass the repository's own folder.
  RepositoryDownloader::download({.repo = repo,
                                  .modelsDirectory = modelsDirectory,
                                  .variant = variant,
                                  .additionalModelNames = additionalModelNames,
                                  .config = config,
                                  .progress = progressHandler,
                                  .configuration = configuration},
                                 std::move(stop));
}

void ModelHub::downloadSubdirectory(Repo repo, std::string_view subdirectory, const fs::path& destination,
                                    const DownloadConfig& config, const ProgressHandler& progressHandler,
                                    const SkipPredicate& shouldSkip,
                                    const std::optional<platform::HttpClientConfiguration>& configuration,
                                    std::stop_token stop) {
  // Unlike download(), this takes the destination folder itself, and no repository folder name is
  // added here. The string_view is copied into a string, so the options do not depend on the
  // caller's buffer for it.
  SubdirectoryDownloader::download({.repo = repo,
                                    .subdirectory = std::string(subdirectory),
                                    .destination = destination,
                                    .config = config,
                                    .progress = progressHandler,
                                    .shouldSkip = shouldSkip,
                                    .configuration = configuration},
                                   std::move(stop));
}

HFTreeLister::IncludePredicate ModelHub::repoIncludeRule(const std::optional<std::string>& subPath,
                                                         const std::vector<std::string>& patterns) {
  return RepositoryDownloader::includeRule(subPath, patterns);
}

std::map<std::string, std::shared_ptr<platform::Model>> ModelHub::loadModels(
    Repo repo, const std::vector<std::string>& modelNames, const fs::path& directory,
    platform::ComputeUnits computeUnits, const std::optional<std::string>& variant,
    const DownloadConfig& config, const ProgressHandler& progressHandler, std::stop_token stop) {
  // Takes its own route through CompiledModelLoader and does not call loadWithRecovery() here.
  // `modelNames` is a plain vector, whereas the required names elsewhere are a ModelNameSet.
  return CompiledModelLoader::load({.repo = repo,
                                    .modelNames = modelNames,
                                    .directory = directory,
                                    .computeUnits = computeUnits,
                                    .variant = variant,
                                    .config = config,
                                    .progress = progressHandler},
                                   std::move(stop));
}

void ModelHub::logLoadFailureSizeDiagnosis(Repo repo, const fs::path& modelsDirectory,
                                           const ModelNameSet& requiredFiles) {
  // Takes no stop token, so a caller cannot cancel the diagnosis through this call.
  LoadFailureDiagnosis::log(repo, modelsDirectory, requiredFiles);
}

std::string ModelHub::fetchFile(const platform::Url& url, std::string_view description, int maxAttempts,
                                double minBackoff, std::stop_token stop) {
  // Attempts and backoff are handed on as given, with no limits applied here. The description is
  // copied from its view into a string.
  return FileFetcher::fetch(
      url, {.description = std::string(description), .maxAttempts = maxAttempts, .minBackoff = minBackoff},
      std::move(stop));
}

platform::HttpClient::DataResult ModelHub::fetchWithAuth(const platform::Url& url, std::stop_token stop) {
  // Has no attempt count or backoff to pass, in contrast to fetchFile(): the caller gets the raw
  // result and must judge its status and body itself.
  return FileFetcher::fetchWithAuth(url, std::move(stop));
}

void ModelHub::clearCache(Repo repo, const fs::path& modelsDirectory) {
  // Expects the same models directory that was given to download(), since the repository's folder
  // name is added to it in both cases.
  ModelCache::clearCache(repo, modelsDirectory);
}

// Reaches only the default locations. A repository downloaded under another models directory stays
// and has to be removed with clearCache().
void ModelHub::clearAllCaches() { ModelCache::clearAllCaches(); }

}  // namespace rivulet
