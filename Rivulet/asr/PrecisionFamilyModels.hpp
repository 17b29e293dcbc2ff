// The folder, check, download and download-and-load of a family whose set is chosen by a
// precision and kept in one FamilyModelFolder, written once for the families that derive
// from it. `Models` gives (to this base, as a friend) `familyFolder(precision)`, `logger()`,
// `kRepo` and `load(folder, precision)`. Stateless; thread-safe.
#pragma once

#include <filesystem>
#include <stop_token>
#include <utility>

#include "Rivulet/asr/FamilyModelFolder.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"

namespace rivulet {

template <typename Models, typename Precision>
struct PrecisionFamilyModels {
  // The package's models folder; nothing is created.
  static std::filesystem::path modelsRootDirectory() { return FamilyModelFolder::modelsRootDirectory(); }
  // modelsRootDirectory()/<the family's repository folder>.
  static std::filesystem::path modelFolder() { return FamilyModelFolder::folderOf(Models::kRepo); }
  // True when none of the required files is missing or incomplete in `folder`.
  static bool modelsExist(const std::filesystem::path& folder, Precision precision) {
    return Models::familyFolder(precision).holdsSet(folder);
  }

  // Makes modelFolder() from the publisher's checkpoint (CheckpointInstaller), or brings the
  // repository there when the hub has no checkpoint, and returns it; without `force` nothing
  // is fetched when the set is complete, with it the folder is deleted first. Hub and
  // conversion errors pass through.
  static std::filesystem::path download(Precision precision, bool force,
                                        const ProgressHandler& progressHandler = {},
                                        std::stop_token stop = {}) {
    return Models::familyFolder(precision).download(force, progressHandler, Models::logger(),
                                                    std::move(stop));
  }
  // Converts the publisher's checkpoint unless the set is there, downloads what is still
  // missing and loads, with one purge-and-retry round after a failed load
  // (ModelHub::loadWithRecovery).
  static Models downloadAndLoad(Precision precision, const ProgressHandler& progressHandler = {},
                                std::stop_token stop = {}) {
    return Models::familyFolder(precision).downloadAndLoad(
        progressHandler, [precision] { return Models::load(modelFolder(), precision); }, Models::logger(),
        std::move(stop));
  }
};

}  // namespace rivulet
