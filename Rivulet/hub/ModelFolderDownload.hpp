// Fetching a repository's model folder (its folderName) under the models root unless a complete copy is
// there: converted from the family's public checkpoint where it has one (CheckpointInstaller), else the ready
// set. A forced download removes the copy first, so nothing of a stale copy survives. Download and conversion
// errors reach the caller.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {

class AppLogger;

struct ModelFolderDownload {
  Repo repo;
  std::string displayName;  // for the log
  std::function<bool(const std::filesystem::path&)> isComplete;
  std::optional<std::string> variant = std::nullopt;  // of the ready set on the hub; none: all of it
  bool logsDownloaded = false;  // "Successfully downloaded <displayName> models" after the hub

  std::filesystem::path run(bool force, const ProgressHandler& progressHandler, const AppLogger& logger,
                            std::stop_token stop = {}) const;
};

}  // namespace rivulet
