// One file's download job: keeps the cached copy when the revision's commit is unchanged,
// revalidates it by entity tag or SHA-256 when the commit changed, and otherwise fetches
// it through the chunked Downloader and records its metadata. A fetched file must be as long as
// the hub says, a side file (platform::isSideFile) no longer than one holds, and a stored file
// (its entity tag a SHA-256) must hash to its tag: otherwise it is removed and the download
// fails (after a resumed transfer, only once it has started over and differs again). File names and entity
// tags from the server are checked before anything is written; two jobs on the same file run one after the
// other (a lock per destination). A value; `download` blocks its caller and may run for different files at
// once.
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

  // `serverSilent`: nothing has arrived for a while and the transfer goes on trying.
  using ProgressHandler =
      std::function<void(double fraction, std::optional<double> speed, bool serverSilent)>;

  std::string source() const;
  std::filesystem::path destination() const { return repoDestination / relativeFilename; }
  std::filesystem::path metadataPath() const {
    return repoMetadataDestination / (relativeFilename + ".metadata");
  }
  static void prepareCacheDestination(const std::filesystem::path& incomplete);
  std::filesystem::path download(const ProgressHandler& progressHandler, std::stop_token stop = {}) const;

 private:
  // One run of the chunked Downloader from `incomplete` into the destination.
  void transfer(const std::filesystem::path& incomplete, std::int64_t size,
                const ProgressHandler& progressHandler, const std::stop_token& stop) const;
};

}  // namespace tallow
