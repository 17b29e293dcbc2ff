// A family whose set lies in its repository's folder under the package's models root, made
// from the publisher's checkpoint or fetched from the hub: where that folder is, whether it
// holds the set, how it is fetched, and how it is loaded after what is missing has come. The
// families keep only their names and their load. A plain value; thread-compatible.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {

class AppLogger;

struct FamilyModelFolder {
  Repo repo;
  std::string family;  // as the log names it
  ModelNameSet requiredFiles;
  std::optional<std::string> variant = std::nullopt;  // of the ready set on the hub; none: all of it

  // The package's models folder; nothing is created.
  static std::filesystem::path modelsRootDirectory();
  // modelsRootDirectory()/<the repository's folder name>.
  static std::filesystem::path folderOf(Repo repo);
  // True when none of the required files is missing or incomplete in `folder`.
  bool holdsSet(const std::filesystem::path& folder) const;

  // Makes folderOf(repo) from the checkpoint, or brings the repository (the variant) there,
  // and returns it; without `force` nothing is fetched when the set is complete, with it the
  // folder is deleted first. Hub and conversion errors pass through.
  std::filesystem::path download(bool force, const ProgressHandler& progressHandler, const AppLogger& logger,
                                 std::stop_token stop) const;

  // Converts the checkpoint unless the set is there, downloads what is still missing and
  // calls `loader`, with one purge-and-retry round after a failed load.
  template <typename Loader>
  std::invoke_result_t<Loader&> downloadAndLoad(const ProgressHandler& progressHandler, Loader&& loader,
                                                const AppLogger& logger, std::stop_token stop) const {
    return fetch().load(requiredFiles, progressHandler, std::forward<Loader>(loader), logger,
                        std::move(stop));
  }

 private:
  ModelFolderDownload fetch() const;
};

}  // namespace rivulet
