// The hub client's local cache: the three-line metadata file kept beside every downloaded
// file (commit hash, entity tag, timestamp), the SHA-256 that revalidates a cached file, and
// the listing of cached files. No state; thread-safe as the files it touches allow.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Tallow/hub/FileMetadata.hpp"

namespace tallow {

class HubMetadataCache {
 public:
  // The metadata at `metadataPath`, or nothing when it is missing. A malformed file is
  // logged, removed and read as missing; throws EnvironmentError(invalidMetadataError) when
  // it cannot be removed.
  std::optional<LocalDownloadFileMetadata> readDownloadMetadata(
      const std::filesystem::path& metadataPath) const;
  // Replaces the file atomically, creating its folders. Throws EnvironmentError
  // (fileWriteError) naming the path.
  void writeDownloadMetadata(const std::string& commitHash, const std::string& etag,
                             const std::filesystem::path& metadataPath) const;
  // Lower-case hex SHA-256 of the file's bytes. Throws HubClientError(fileNotFound) with
  // the file name when it cannot be opened.
  static std::string computeFileHash(const std::filesystem::path& file);
  // Regular, non-hidden files below `folder` (hidden folders skipped whole), sorted.
  static std::vector<std::filesystem::path> getFileUrls(const std::filesystem::path& folder);
};

}  // namespace tallow
