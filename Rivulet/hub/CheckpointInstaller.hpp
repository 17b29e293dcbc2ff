// Makes a model set from its public checkpoints: fetches each checkpoint (and the files of
// its repository the converter reads beside it) from the hub with the resumable, validated
// file downloader, runs the model converter on it into the set's folder of the models
// directory, and removes the checkpoint. The converter writes the set
// beside its folder and moves it into place only when complete, and whatever stops it is
// followed by removing its leftovers, so a failed install leaves no half-written set.
// Static members only; thread-safe.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {

class CheckpointInstaller {
 public:
  // Installs `repo`'s set into modelsDirectory (the converter names the set's folder) from
  // its checkpoints, one after the other. Returns false when the repository has no public
  // checkpoint, when offline, or when the hub does not have a checkpoint or a file beside it
  // (404); what earlier checkpoints of the set converted stays. Progress: each checkpoint's share of 0.0 to
  // 0.5, its first 0.8 downloading by bytes, the rest converting. Throws the file downloader's errors (the
  // partial checkpoint stays for a resume; a checkpoint folder the fetch left empty goes),
  // CancellationError, and DownloadError::conversionFailed with the converter's message.
  static bool install(Repo repo, const std::filesystem::path& modelsDirectory, const DownloadConfig& config,
                      const ProgressHandler& progress, std::stop_token stop = {});

  // Where the checkpoint is kept while it downloads and converts.
  static std::filesystem::path checkpointPath(const PublicCheckpoint& checkpoint,
                                              const std::filesystem::path& modelsDirectory);
};

}  // namespace rivulet
