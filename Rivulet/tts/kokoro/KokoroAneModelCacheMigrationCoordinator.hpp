// Replaces cached Kokoro stage bundles made before flexible input shapes without losing the
// old copy before the new one is verified: each legacy bundle is renamed aside, the
// repository is downloaded again, the new bundles are checked, and the backups are then
// deleted or put back. A backup on disk is the only record of a replacement under way; a
// replacement a crash interrupted is finished or undone at the start of the next repair.
//
// Repairs of one folder run one at a time from the recovery to the clean-up, download
// included, so a second repair never mistakes a bundle being downloaded for a broken one.
// Thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

class KokoroAneModelCacheMigrationCoordinator {
 public:
  // Fetches the repository's missing files into modelsDirectory/<its folder>.
  using Download = std::function<void(Repo repo, const std::filesystem::path& modelsDirectory,
                                      const ProgressHandler& progressHandler)>;

  // The process-wide coordinator, downloading through the model hub.
  static KokoroAneModelCacheMigrationCoordinator& shared();

  explicit KokoroAneModelCacheMigrationCoordinator(Download download);

  // Recovers interrupted replacements, then replaces every legacy bundle of repoDirectory
  // (modelsDirectory / the repository's folder). Throws the file system's error (recovery,
  // renaming aside), the download's error, or KokoroAneError(downloadFailed) when a
  // replacement still lacks the declaration; the old bundles are back in place then.
  void repairIfNeeded(Repo repo, const std::filesystem::path& modelsDirectory,
                      const std::filesystem::path& repoDirectory,
                      const ProgressHandler& progressHandler = {});

 private:
  std::shared_ptr<platform::Mutex> folderLock(const std::filesystem::path& repoDirectory);

  Download download_;
  platform::Mutex locksMutex_;
  std::map<std::filesystem::path, std::shared_ptr<platform::Mutex>> folderLocks_
      QUEDRA_GUARDED_BY(locksMutex_);
};

}  // namespace rivulet
