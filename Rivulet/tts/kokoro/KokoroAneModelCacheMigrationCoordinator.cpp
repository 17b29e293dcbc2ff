/*
 * Swaps outdated stage bundles in a cached repository for freshly downloaded ones, and puts the
 * old ones back if a step fails. repairIfNeeded runs the whole course under a lock for the folder:
 * recovery of leftovers, renaming aside, download, check, deletion of the backups. A backup may be
 * deleted only after its replacement has passed isCurrent, and the same test tells a later
 * recovery which of the two copies to keep.
 */
#include "Rivulet/tts/kokoro/KokoroAneModelCacheMigrationCoordinator.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/tts/kokoro/KokoroAneError.hpp"
#include "Rivulet/tts/kokoro/KokoroAneModelCompatibility.hpp"

namespace rivulet {

namespace fs = std::filesystem;

namespace {

const AppLogger& kokoroAneModelCacheMigrationCoordinatorLogger() {
  return AppLogger::shared("KokoroAneModelCacheMigration");
}

// The backup sits next to the bundle, so moving it is a rename within one folder and copies no
// data.
fs::path backupOf(const fs::path& folder, const std::string& name) {
  return folder / (name + KokoroAneModelCompatibility::backupSuffix);
}

// Looks at the entry itself and not at a link's target, so a dangling link counts as present. An
// error in reading the status counts as absent.
bool present(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Puts the backups of `names` back, last moved first. Never throws: what it cannot restore
// stays as a backup for the next recovery.
void rollback(const std::vector<std::string>& names, const fs::path& folder) {
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    std::error_code error;
    if (present(folder / *name)) {
      // A partly downloaded bundle has to go first, since a folder cannot be renamed onto one that
      // is not empty.
      fs::remove_all(folder / *name, error);
      if (error) {
        kokoroAneModelCacheMigrationCoordinatorLogger().error(
            "Failed to roll back Kokoro ANE cache migration for " + *name + ": " + error.message());
        continue;
      }
    }
    if (present(backupOf(folder, *name))) {
      fs::rename(backupOf(folder, *name), folder / *name, error);
      if (error)
        kokoroAneModelCacheMigrationCoordinatorLogger().error(
            "Failed to roll back Kokoro ANE cache migration for " + *name + ": " + error.message());
    }
  }
}

// Finishes (the new bundle is current) or undoes (anything else) what a crash left.
void recoverInterruptedMigration(const fs::path& folder, const std::set<std::string>& names) {
  for (const std::string& name : names) {
    const fs::path backup = backupOf(folder, name);
    if (!present(backup)) continue;
    // A crash after the download leaves a current bundle beside its backup, so the backup goes. A
    // crash between the rename and the download leaves only the backup; isCurrent is then false,
    // and the old bundle is renamed back for repairIfNeeded to find and replace again.
    if (KokoroAneModelCompatibility::isCurrent(folder, name)) {
      std::error_code error;
      fs::remove_all(backup, error);
      if (error)
        kokoroAneModelCacheMigrationCoordinatorLogger().warning(
            "Could not remove stale Kokoro ANE migration backup at " + backup.string() + ": " +
            error.message());
      continue;
    }
    // Unlike the calls in rollback, these throw on failure, so the repair stops before it moves
    // anything else.
    if (present(folder / name)) fs::remove_all(folder / name);
    fs::rename(backup, folder / name);
    kokoroAneModelCacheMigrationCoordinatorLogger().info(
        "Recovered interrupted Kokoro ANE cache migration for " + name);
  }
}

}  // namespace

KokoroAneModelCacheMigrationCoordinator& KokoroAneModelCacheMigrationCoordinator::shared() {
  static KokoroAneModelCacheMigrationCoordinator instance(
      [](Repo repo, const fs::path& modelsDirectory, const ProgressHandler& progress) {
        ModelHub::download(repo, modelsDirectory, std::nullopt, {}, DownloadConfig::defaults(), progress);
      });
  return instance;
}

KokoroAneModelCacheMigrationCoordinator::KokoroAneModelCacheMigrationCoordinator(Download download)
    : download_(std::move(download)) {}

// lexically_normal gives models/./kokoro and models/kokoro the same mutex; it works on the text
// alone and follows no links. Entries are never erased, so later callers get the same mutex, and
// locksMutex_ is held only for the lookup, so different folders can be repaired at the same time.
std::shared_ptr<platform::Mutex> KokoroAneModelCacheMigrationCoordinator::folderLock(
    const fs::path& repoDirectory) {
  platform::MutexLock lock(locksMutex_);
  std::shared_ptr<platform::Mutex>& entry = folderLocks_[repoDirectory.lexically_normal()];
  if (!entry) entry = std::make_shared<platform::Mutex>();
  return entry;
}

void KokoroAneModelCacheMigrationCoordinator::repairIfNeeded(Repo repo, const fs::path& modelsDirectory,
                                                             const fs::path& repoDirectory,
                                                             const ProgressHandler& progressHandler) {
  const std::shared_ptr<platform::Mutex> mutex = folderLock(repoDirectory);
  platform::MutexLock lock(*mutex);
  const std::set<std::string>& names = ModelNames::KokoroAne::requiredCoreMLModels();

  recoverInterruptedMigration(repoDirectory, names);
  // Listed after the recovery, which may have put legacy bundles back.
  const std::vector<std::string> legacy =
      KokoroAneModelCompatibility::existingBundlesRequiringMigration(repoDirectory, names);
  if (legacy.empty()) return;
  kokoroAneModelCacheMigrationCoordinatorLogger().warning(
      "Replacing legacy Kokoro ANE bundles without OS 27 flexible-shape metadata: " + joined(legacy));

  std::vector<std::string> moved;
  for (const std::string& name : legacy) {
    std::error_code error;
    // The download fetches only missing files, so an old bundle must leave its place to be
    // replaced. A name joins moved only once its rename has succeeded: if the third of four fails,
    // the first two are rolled back and the other two were never moved.
    fs::rename(repoDirectory / name, backupOf(repoDirectory, name), error);
    if (error) {
      rollback(moved, repoDirectory);
      throw fs::filesystem_error("cannot move a legacy Kokoro bundle aside", repoDirectory / name, error);
    }
    moved.push_back(name);
  }

  try {
    download_(repo, modelsDirectory, progressHandler);
  } catch (...) {
    rollback(moved, repoDirectory);
    throw;
  }

  std::vector<std::string> rejected;
  for (const std::string& name : moved)
    if (!KokoroAneModelCompatibility::isCurrent(repoDirectory, name)) rejected.push_back(name);
  // One rejected bundle undoes the whole replacement, bundles that passed included, so the old set
  // comes back together.
  if (!rejected.empty()) {
    rollback(moved, repoDirectory);
    throw KokoroAneError::downloadFailed("Replacement bundles still lack FlexibleShapeInformation: " +
                                         joined(rejected));
  }

  // The replacements are verified by now, so a backup that cannot be deleted is only logged; the
  // next repair finds it beside a current bundle and tries again.
  for (const std::string& name : moved) {
    std::error_code error;
    fs::remove_all(backupOf(repoDirectory, name), error);
    if (error)
      kokoroAneModelCacheMigrationCoordinatorLogger().warning(
          "Could not remove Kokoro ANE migration backup at " + backupOf(repoDirectory, name).string() + ": " +
          error.message());
  }
  kokoroAneModelCacheMigrationCoordinatorLogger().info("Kokoro ANE flexible-shape cache migration completed");
}

}  // namespace rivulet
