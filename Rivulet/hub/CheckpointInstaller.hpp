// Makes a model set from its public checkpoints: fetches each checkpoint (and the files of
// its repository the converter reads beside it) from the hub with the resumable, validated
// file downloader, runs the model converter on it into the set's folder of the models
// directory, and removes the checkpoint once converted. The converter writes the set
// beside its folder and moves it into place only when complete, and whatever stops it is
// followed by removing its leftovers, so a failed install leaves no half-written set; a
// conversion stopped or killed keeps the fetched checkpoint for the next attempt.
// Each file is fetched as long as the hub's listing of the repository gives it, and with the
// listed SHA-256 where there is one. Installs into one models directory take turns, in this
// process or in others: a lock file there is held while checkpoints are fetched and
// converted (a killed holder releases it). Static members only; thread-safe.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {

class CheckpointInstaller {
 public:
  // Installs `repo`'s set into modelsDirectory (the converter names the set's folder) from
  // its checkpoints, one after the other. Returns false when the repository has no public
  // checkpoint, when offline, or when the hub does not have or list a file of a checkpoint
  // (404) or does not give it to this user (401, 403: a gated repository); what earlier checkpoints of
  // the set converted stays. Progress: each checkpoint's share of 0.0 to 0.5, its first 0.8
  // fetching (each file of the checkpoint an equal part, by bytes; the downloading phase
  // carries the bytes), the rest converting (the converting phase carries the conversion's
  // own fraction). Throws DownloadError::converterMissing before any request when no
  // converter is found (ConverterProcess::find), the file downloader's errors (a partial file
  // stays for a resume; folders the fetch left empty go), CancellationError, and
  // DownloadError::conversionFailed with the converter's message.
  static bool install(Repo repo, const std::filesystem::path& modelsDirectory, const DownloadConfig& config,
                      const ProgressHandler& progress, std::stop_token stop = {});
  // The same for the given checkpoints of `repo`'s set alone (PublicCheckpoint::of(repo,
  // part)); false for none.
  static bool install(Repo repo, const std::vector<PublicCheckpoint>& checkpoints,
                      const std::filesystem::path& modelsDirectory, const DownloadConfig& config,
                      const ProgressHandler& progress, std::stop_token stop = {});

  // install, unless modelsDirectory/repo.folderName() holds every one of `required` already,
  // complete (ModelCache::incompleteFiles), before or once the lock is taken (then false,
  // asking the hub for nothing).
  static bool installUnlessPresent(Repo repo, const std::filesystem::path& modelsDirectory,
                                   const ModelNameSet& required, const DownloadConfig& config,
                                   const ProgressHandler& progress, std::stop_token stop = {});

  // Where the checkpoint's files are kept while they download and convert, laid out as in its
  // repository: the folder of the repository's files.
  static std::filesystem::path checkpointFolder(const PublicCheckpoint& checkpoint,
                                                const std::filesystem::path& modelsDirectory);
  // What the converter is given: the checkpoint's file in that folder, or the folder itself.
  static std::filesystem::path checkpointPath(const PublicCheckpoint& checkpoint,
                                              const std::filesystem::path& modelsDirectory);
};

}  // namespace rivulet
