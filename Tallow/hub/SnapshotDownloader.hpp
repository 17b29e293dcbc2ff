// One repository snapshot taken through a hub client: online, every file matching the globs
// is mirrored by its own HubFileDownloader job; offline (by the client's override, else the
// network monitor), the cached copy is only validated against its metadata and SHA-256.
// Refers to the client it was made from, which must outlive it; `snapshot` may run from
// many threads at once.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "Tallow/hub/HubApi.hpp"

namespace tallow {

class SnapshotDownloader {
 public:
  explicit SnapshotDownloader(const HubApi& hub) : hub_(hub) {}

  // The repository's local folder once every matching file is there; see HubApi::snapshot.
  std::filesystem::path snapshot(const Repo& repo, const std::string& revision,
                                 const std::vector<std::string>& globs,
                                 const HubApi::ProgressHandler& progressHandler, std::stop_token stop) const;

 private:
  std::filesystem::path offlineSnapshot(const std::filesystem::path& repoDestination,
                                        const std::filesystem::path& repoMetadataDestination,
                                        const std::vector<std::string>& globs) const;

  const HubApi& hub_;
};

}  // namespace tallow
