// Checks of a repository's folder in the local model cache: which required entries are
// missing or unusable, whether a compiled model folder has its files, which files are
// shorter than the hub says; the purge of a corrupted folder and folder creation that clears
// plain files in the way; and clearing caches on request. Static members only; synchronous; thread-safe (the
// answers reflect the disk at the moment of the call).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/core/Error.hpp"
#include "Rivulet/hub/RemoteFile.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/Repo.hpp"

namespace rivulet {

// A model file or folder that is missing or malformed.
class ModelFileError : public rivulet::Error {
 public:
  enum class Code { noSuchFile = 4, corruptFile = 259 };
  ModelFileError(Code code, std::filesystem::path filePath, const std::string& description);
  Code code() const noexcept { return code_; }
  const std::filesystem::path& filePath() const noexcept { return filePath_; }

 private:
  Code code_;
  std::filesystem::path filePath_;
};

class ModelCache {
 public:
  // The names with nothing (file or folder) at folder/name, in ascending order.
  static std::vector<std::string> missingModels(const std::filesystem::path& folder,
                                                const ModelNameSet& names);
  // The names that are absent or unusable, in ascending order: a ".mlmodelc" name whose
  // folder fails validateCompiledModelLayout or holds a ".partial" file anywhere below it;
  // any other name when nothing exists there.
  static std::vector<std::string> incompleteFiles(const std::filesystem::path& folder,
                                                  const ModelNameSet& names);
  // A compiled model is a folder holding "model.pt" and "model.json". Throws ModelFileError:
  // noSuchFile when nothing is there, corruptFile when it is no folder or lacks a file.
  static void validateCompiledModelLayout(const std::filesystem::path& modelFolder,
                                          std::string_view modelName);
  // Creates `directory` with its missing parents. A plain file standing where a folder must
  // be is removed (warning logged) when it lies below `removableBelow`, the models folder by
  // default; nothing at or above that folder is ever removed. Throws platform::PosixError.
  static void createDirectoryRobustly(
      const std::filesystem::path& directory,
      const std::optional<std::filesystem::path>& removableBelow = std::nullopt);
  // Deletes the folder with everything in it; failures are only logged.
  static void purgeCorruptedCache(const std::filesystem::path& folder);
  // "relative path (local/published bytes)" for each listed file with a published size whose
  // local copy is shorter, in ascending order. The sub-path prefix is removed from hub paths.
  static std::vector<std::string> undersizedFiles(const std::vector<RemoteFile>& remoteFiles,
                                                  const std::filesystem::path& folder,
                                                  const std::optional<std::string>& subPath);

  // Deletes modelsDirectory/repo.folderName(); never fails.
  static void clearCache(Repo repo, const std::filesystem::path& modelsDirectory);
  // Deletes the default models folder ($XDG_DATA_HOME/Rivulet/Models) and
  // ~/.cache/rivulet; never fails.
  static void clearAllCaches();
};

}  // namespace rivulet
