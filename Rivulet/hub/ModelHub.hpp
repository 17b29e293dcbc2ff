// The package's hub operations in one place for callers: downloading a model repository (by
// its required model names into the repository's folder, or one sub-directory with several
// files at a time), making a repository folder complete and loading it with one round of
// recovery, fetching single files, the offline switch and cache clearing. Each call hands
// over to the type that does the work (RepositoryDownloader, SubdirectoryDownloader,
// LoadRecovery, CompiledModelLoader, LoadFailureDiagnosis, FileFetcher, ModelCache,
// HFClient). Static members only; thread-safe. Two downloads into one folder run one after
// the other. Every long operation takes the caller's stop token; a cancellation surfaces as
// an error and never purges a cache.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/hub/HFTreeLister.hpp"
#include "Rivulet/hub/LoadRecovery.hpp"
#include "Rivulet/hub/SubdirectoryDownloader.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/ml/ModelConfiguration.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/Url.hpp"

namespace platform {
class Model;
}

namespace rivulet {

class ModelHub {
 public:
  // The process-wide offline switch (the hub client's flag).
  static bool offlineMode();
  static void setOfflineMode(bool on);
  // The shared hub client, the same object on every call.
  static std::shared_ptr<const platform::HttpClient> session();

  // Brings the repository's required files (for `variant`) and `additionalModelNames` into
  // modelsDirectory/folderName, one file at a time, skipping files already there. Progress:
  // listing at 0.0, then downloading up to 0.5, never going down. Throws
  // DownloadError::networkDisabled when offline (before anything else), the listing's and
  // the file downloader's errors, file-system errors, and DownloadError::modelNotFound when
  // a required name is still absent at the end. Whatever was downloaded stays.
  static void download(Repo repo, const std::filesystem::path& modelsDirectory,
                       const std::optional<std::string>& variant, const ModelNameSet& additionalModelNames,
                       const DownloadConfig& config, const ProgressHandler& progressHandler,
                       const std::optional<platform::HttpClientConfiguration>& configuration = std::nullopt,
                       std::stop_token stop = {});

  // (path from the repository root) -> leave it out (a folder is then not listed).
  using SkipPredicate = SubdirectoryDownloader::SkipPredicate;
  // Brings every file under `subdirectory` of the repository to destination/<its path>, up
  // to max(1, config.maxConcurrentFiles) at a time. Progress fills 0.0 to 1.0 and never goes
  // down. On the first failure the other transfers are cancelled and awaited, then that
  // error is thrown.
  static void downloadSubdirectory(
      Repo repo, std::string_view subdirectory, const std::filesystem::path& destination,
      const DownloadConfig& config, const ProgressHandler& progressHandler, const SkipPredicate& shouldSkip,
      const std::optional<platform::HttpClientConfiguration>& configuration = std::nullopt,
      std::stop_token stop = {});

  // The listing predicate of the download by names: the wanted model bundles whole, loose
  // ".json"/".txt" files at a root without sub-path, and loose ".json"/".model"/".bin" files
  // anywhere below a sub-path.
  static HFTreeLister::IncludePredicate repoIncludeRule(const std::optional<std::string>& subPath,
                                                        const std::vector<std::string>& patterns);

  // Makes the repository folder hold `requiredFiles` (downloading when needed), then returns
  // `loader()`. When the loader fails for any reason other than the offline switch, a
  // cancellation or a transient network error, the folder is deleted, downloaded again and
  // the loader runs once more; a second failure is followed by a logged size diagnosis and
  // thrown. Throws DownloadError::modelMissing when offline with files missing.
  template <class Loader>
  static std::invoke_result_t<Loader&> loadWithRecovery(
      Repo repo, const std::filesystem::path& modelsDirectory, const ModelNameSet& requiredFiles,
      const std::optional<std::string>& variant, const DownloadConfig& config,
      const ProgressHandler& progressHandler, Loader&& loader, std::stop_token stop = {});

  // Makes the repository folder hold its required files (for `variant`) and `modelNames`,
  // then loads each of `modelNames` (compiled model folders) with `computeUnits`, keyed by
  // name. Progress: 0.5 when nothing had to be downloaded, compiling from 0.5 to 1.0, then
  // 1.0 with an empty name. Recovers from a failed attempt like loadWithRecovery.
  static std::map<std::string, std::shared_ptr<platform::Model>> loadModels(
      Repo repo, const std::vector<std::string>& modelNames, const std::filesystem::path& directory,
      platform::ComputeUnits computeUnits, const std::optional<std::string>& variant,
      const DownloadConfig& config, const ProgressHandler& progressHandler, std::stop_token stop = {});

  // Logs whether the repository's local files are shorter than the hub publishes them (a
  // truncated cache) or all match (the model cannot run here). Never throws; nothing when
  // offline.
  static void logLoadFailureSizeDiagnosis(Repo repo, const std::filesystem::path& modelsDirectory,
                                          const ModelNameSet& requiredFiles);

  // One file's body with the token, validated (no HTML, not empty) and retried.
  static std::string fetchFile(const platform::Url& url, std::string_view description, int maxAttempts,
                               double minBackoff, std::stop_token stop = {});
  // One request with the token, returned as it comes whatever its status; no retry.
  static platform::HttpClient::DataResult fetchWithAuth(const platform::Url& url, std::stop_token stop = {});

  // Deletes modelsDirectory/folderName; never fails.
  static void clearCache(Repo repo, const std::filesystem::path& modelsDirectory);
  // Deletes $XDG_DATA_HOME/Rivulet/Models and ~/.cache/rivulet; never fails.
  static void clearAllCaches();
};

template <class Loader>
std::invoke_result_t<Loader&> ModelHub::loadWithRecovery(
    Repo repo, const std::filesystem::path& modelsDirectory, const ModelNameSet& requiredFiles,
    const std::optional<std::string>& variant, const DownloadConfig& config,
    const ProgressHandler& progressHandler, Loader&& loader, std::stop_token stop) {
  return LoadRecovery::load({.repo = repo,
                             .modelsDirectory = modelsDirectory,
                             .requiredFiles = requiredFiles,
                             .variant = variant,
                             .config = config,
                             .progress = progressHandler},
                            std::forward<Loader>(loader), std::move(stop));
}

}  // namespace rivulet
