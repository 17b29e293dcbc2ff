// One file's download job: keeps the cached copy when the revision's commit is unchanged,
// revalidates it by entity tag or SHA-256 when the commit changed, and otherwise fetches
// it through the chunked Downloader and records its metadata. File names and entity tags
// from the server are checked before anything is written; two jobs on the same file run
// one after the other (a lock per destination). A value; `download` blocks its caller and
// may run for different files at once.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "Tallow/hub/HubApi.hpp"

namespace tallow {

struct HubFileDownloader {
  HubApi hub;
  Repo repo;
  std::string revision;
  std::filesystem::path repoDestination;
  std::filesystem::path repoMetadataDestination;
  std::string relativeFilename;
  std::optional<std::string> hfToken;
  std::optional<std::string> endpoint;
  bool backgroundSession = false;

  using ProgressHandler = std::function<void(double fraction, std::optional<double> speed)>;

  std::string source() const;
  std::filesystem::path destination() const { return repoDestination / relativeFilename; }
  std::filesystem::path metadataPath() const {
    return repoMetadataDestination / (relativeFilename + ".metadata");
  }
  static void prepareCacheDestination(const std::filesystem::path& incomplete);
  std::filesystem::path download(const ProgressHandler& progressHandler, std::stop_token stop = {}) const;
};

}  // namespace tallow
