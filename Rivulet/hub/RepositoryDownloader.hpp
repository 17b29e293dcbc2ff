// Brings a model repository's required files (by model names) into its folder of the local
// models directory, one file at a time, skipping files already there; a repository with a
// sub-path is flattened into that folder. Static members only; thread-safe: two downloads
// into one folder run one after the other. The caller's stop token ends a download with an
// error soon after it is requested; whatever was downloaded stays.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/hub/HFTreeLister.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/net/HttpClient.hpp"

namespace rivulet {

class RepositoryDownloader {
 public:
  // What to download and how; `repo` and `modelsDirectory` have no default.
  struct Options {
    Repo repo;
    // The repository lands in modelsDirectory/repo.folderName().
    std::filesystem::path modelsDirectory{};
    // Chooses the required model names; the repository's default set when absent.
    std::optional<std::string> variant{};
    // Names wanted besides the required ones.
    ModelNameSet additionalModelNames{};
    DownloadConfig config{};
    // Receives listing at 0.0, then downloading up to 0.5, never going down; may be empty.
    ProgressHandler progress{};
    // A client of its own; the shared hub client when absent.
    std::optional<platform::HttpClientConfiguration> configuration{};
  };

  // Brings the required files (for `variant`) and `additionalModelNames` into the repository
  // folder. Throws DownloadError::networkDisabled when offline (before anything else), the
  // listing's and the file downloader's errors, file-system errors, and
  // DownloadError::modelNotFound when a required name is still absent at the end.
  static void download(const Options& options, std::stop_token stop = {});

  // The listing predicate of the download: the wanted model bundles whole, loose
  // ".json"/".txt" files at a root without sub-path, and loose ".json"/".model"/".bin" files
  // anywhere below a sub-path.
  static HFTreeLister::IncludePredicate includeRule(const std::optional<std::string>& subPath,
                                                    const std::vector<std::string>& patterns);
};

}  // namespace rivulet
