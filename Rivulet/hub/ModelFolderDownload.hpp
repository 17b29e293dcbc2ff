// Fetching a repository's model folder (its folderName) under a models root unless a complete copy is
// there: converted from the family's public checkpoint where it has one (CheckpointInstaller), else the ready
// set from the hub. A forced download removes the copy first, so nothing of a stale copy survives. The stop
// token reaches the install and the hub download alike, so a fetch can always be stopped; what a stopped
// transfer received stays as a partial file for the next attempt, never in the file's place, and the call
// ends with CancellationError. Errors reach the caller as they are, or as the family's own error where it
// names one. A plain value; thread-compatible.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/models/FetchTexts.hpp"
#include "Rivulet/models/ModelFamily.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {

class AppLogger;

struct ModelFolderDownload {
  // What the fetch logs.
  using Texts = FetchTexts;
  using FolderCheck = std::function<bool(const std::filesystem::path& folder)>;
  using AfterConversion = std::function<void(const std::filesystem::path& folder,
                                             const ProgressHandler& progressHandler, std::stop_token stop)>;

  Repo repo;
  Texts texts;
  FolderCheck isComplete;
  std::optional<std::string> variant = std::nullopt;  // of the ready set on the hub; none: all of it
  // Where the repository's folder lies; none: the package's models folder.
  std::optional<std::filesystem::path> modelsRoot = std::nullopt;
  // The checkpoints to convert; none: all of the repository's (PublicCheckpoint::of).
  std::optional<std::vector<PublicCheckpoint>> checkpoints = std::nullopt;
  // The models directory the converter is given; none: the models root.
  std::optional<std::filesystem::path> conversionRoot = std::nullopt;
  // Whether the folder holds what conversion makes, when that is less than the complete set (the rest is
  // fetched apart later); none: isComplete. A folder that holds it is not converted again.
  FolderCheck isConverted = {};
  // Completes a converted folder with what the converter does not make (called after an install).
  AfterConversion afterConversion = {};
  // Throws the family's own error for a fetch error (called inside the handler); none: the error as it is.
  std::function<void(const std::exception& error)> rethrow = {};

  // The fetch of `repo`, one of `family`'s repositories, as the family describes it: its log texts (with
  // the variant in them), the variant, the checkpoints of the part the variant names where the family says
  // so, and its own error. The caller adds the folder check and, where it is not the package's, the root.
  static ModelFolderDownload of(const ModelFamily& family, Repo repo,
                                std::optional<std::string> variant = std::nullopt);

  // The repository's folder under the models root.
  std::filesystem::path folder() const;
  // Makes the folder hold the set and returns it.
  std::filesystem::path run(bool force, const ProgressHandler& progressHandler, const AppLogger& logger,
                            std::stop_token stop = {}) const;
  // The conversion step of run() alone: whether the folder holds what conversion makes, converting the
  // checkpoints when it does not. False when the repository has none or the hub does not give them.
  bool convert(const ProgressHandler& progressHandler, const AppLogger& logger,
               std::stop_token stop = {}) const;

  // Converts the checkpoints unless the folder holds `required`, then calls `loader` through
  // ModelHub::loadWithRecovery, which fetches from the hub what is still missing and purges and retries once
  // after a failed load. The errors pass through as run()'s do.
  template <typename Loader>
  std::invoke_result_t<Loader&> load(const ModelNameSet& required, const ProgressHandler& progressHandler,
                                     Loader&& loader, const AppLogger& logger,
                                     std::stop_token stop = {}) const {
    try {
      if (CheckpointInstaller::installUnlessPresent(repo, root(), required, DownloadConfig::defaults(),
                                                    progressHandler, stop))
        log(logger, texts.made, folder());
      return ModelHub::loadWithRecovery(repo, root(), required, variant, DownloadConfig::defaults(),
                                        progressHandler, std::forward<Loader>(loader), stop);
    } catch (const std::exception& error) {
      fail(error, stop);
    }
  }

 private:
  std::filesystem::path root() const;
  bool convertInto(const std::filesystem::path& folder, const ProgressHandler& progressHandler,
                   const AppLogger& logger, const std::stop_token& stop) const;
  void log(const AppLogger& logger, const std::string& text, const std::filesystem::path& folder) const;
  // Called in the handler of `error`: throws it on, as a cancellation when the stop caused it (a stop may
  // surface as a transfer's error), and as the family's own error where `rethrow` names one.
  [[noreturn]] void fail(const std::exception& error, const std::stop_token& stop) const;
};

}  // namespace rivulet
