/*
 * Inspects and repairs model folders on disk and keeps no state between calls. The completeness
 * check builds on the layout check and turns its ModelFileError into a list entry, while direct
 * callers of the layout check get the exception. Deletions collect disk errors in an error_code
 * and do not raise them, whereas folder creation raises them as PosixError. The size comparison
 * sets local lengths against a listing that the caller brings.
 */
#include "Rivulet/hub/ModelCache.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "Rivulet/hub/detail/HubDetail.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Paths.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using detail::existsAt;

constexpr std::string_view kModelFiles[] = {platform::contract::compiledModel::archive,
                                            platform::contract::compiledModel::description};

bool isDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// Searches every level and stops at the first hit. Only the last extension counts, so
// "weights.bin.partial" matches and "weights.partial.bin" does not.
bool holdsPartialFile(const fs::path& folder) {
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error);
  if (error) return false;  // unreadable: counted as complete
  for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) return false;
    if (it->path().extension() == ".partial") return true;
  }
  return false;
}

// True when `path` lies strictly inside `root` (by path components).
bool isStrictlyInside(const fs::path& path, const fs::path& root) {
  const fs::path normalPath = path.lexically_normal();
  const fs::path normalRoot = root.lexically_normal();
  auto p = normalPath.begin();
  for (auto r = normalRoot.begin(); r != normalRoot.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == normalPath.end() || *p != *r) return false;
  }
  // What is left of the path must hold a real component: "/m/a" under "/m" leaves "a" and passes,
  // while "/m" itself leaves nothing and fails.
  for (; p != normalPath.end(); ++p) {
    if (!p->empty()) return true;
  }
  return false;
}

// Without `intermediates` an existing folder is an error: create_directory then returns false with
// no error set, so file_exists is filled in. With it, an existing folder is accepted.
void makeDirectory(const fs::path& path, bool intermediates) {
  std::error_code error;
  if (intermediates) {
    fs::create_directories(path, error);
  } else if (!fs::create_directory(path, error) && !error) {
    error = std::make_error_code(std::errc::file_exists);
  }
  if (error) throw platform::PosixError(error.value(), "mkdir", path.string());
}

}  // namespace

ModelFileError::ModelFileError(Code code, fs::path filePath, const std::string& description)
    : rivulet::Error(description), code_(code), filePath_(std::move(filePath)) {}

std::vector<std::string> ModelCache::missingModels(const fs::path& folder, const ModelNameSet& names) {
  std::vector<std::string> missing;
  for (const auto& name : names) {
    if (!existsAt(folder / name)) missing.push_back(name);
  }
  return missing;
}

std::vector<std::string> ModelCache::incompleteFiles(const fs::path& folder, const ModelNameSet& names) {
  std::vector<std::string> incomplete;
  for (const auto& name : names) {
    const fs::path entry = folder / name;
    // The suffix has 9 characters. The length test must come first, because size() - 9 is unsigned
    // and would wrap for a shorter name; "ab.mlmodelc" has 11 and is compared from position 2.
    const bool compiledModel = name.size() >= 9 && name.compare(name.size() - 9, 9, ".mlmodelc") == 0;
    if (compiledModel) {
      try {
        validateCompiledModelLayout(entry, name);
      } catch (const ModelFileError&) {
        incomplete.push_back(name);
        // Going on to the partial-file search could list the same name twice.
        continue;
      }
      if (holdsPartialFile(entry)) incomplete.push_back(name);
    } else if (!existsAt(entry)) {
      incomplete.push_back(name);
    }
  }
  return incomplete;
}

void ModelCache::validateCompiledModelLayout(const fs::path& modelFolder, std::string_view modelName) {
  const std::string name(modelName);
  if (!existsAt(modelFolder))
    throw ModelFileError(ModelFileError::Code::noSuchFile, modelFolder, "Model file not found: " + name);
  if (!isDirectory(modelFolder))
    throw ModelFileError(ModelFileError::Code::corruptFile, modelFolder,
                         "Model path is not a directory: " + name);
  for (const std::string_view file : kModelFiles) {
    if (existsAt(modelFolder / file)) continue;
    downloadLogger().error("Missing " + std::string(file) + " in " + name);
    throw ModelFileError(ModelFileError::Code::corruptFile, modelFolder / file,
                         "Missing " + std::string(file) + " in model: " + name);
  }
}

void ModelCache::createDirectoryRobustly(const fs::path& directory,
                                         const std::optional<fs::path>& removableBelow) {
  if (isDirectory(directory)) return;
  const fs::path root = removableBelow.value_or(MLModelConfigurationUtils::defaultModelsDirectory());
  const fs::path target = fs::absolute(directory).lexically_normal();
  fs::path prefix = "/";
  // Walks from "/" down to the target. With "/m" as the models folder, a plain file at "/m/a" and
  // the target "/m/a/b", "/m" is passed, "/m/a" is deleted and made a folder, and "/m/a/b" is then
  // absent and created.
  for (const auto& component : target.relative_path()) {
    if (component.empty()) continue;
    prefix /= component;
    if (!existsAt(prefix)) {
      // Nothing can stand in the way below an absent prefix, so the rest of the path is made in
      // one call.
      makeDirectory(target, true);
      return;
    }
    if (isDirectory(prefix)) continue;
    // Only what lies inside the models folder may be cleared out of the way.
    if (!isStrictlyInside(prefix, root)) throw platform::PosixError(ENOTDIR, "mkdir", prefix.string());
    downloadLogger().warning("Removing file blocking directory creation: " + prefix.string());
    std::error_code error;
    fs::remove(prefix, error);
    if (error) throw platform::PosixError(error.value(), "remove", prefix.string());
    makeDirectory(prefix, false);
  }
}

void ModelCache::purgeCorruptedCache(const fs::path& folder) {
  std::error_code error;
  // The entry itself is examined, not what a link points to, so a link whose target is gone is
  // still found and deleted. remove_all likewise removes a link and leaves its target alone.
  const auto status = fs::symlink_status(folder, error);
  if (status.type() == fs::file_type::not_found) return;
  fs::remove_all(folder, error);
  if (!error) {
    downloadLogger().info("Successfully deleted corrupted cache at " + folder.string());
    return;
  }
  if (error == std::errc::no_such_file_or_directory) return;
  downloadLogger().warning("Failed to delete cache: " + error.message());
  downloadLogger().info("Will attempt to overwrite during re-download");
}

std::vector<std::string> ModelCache::undersizedFiles(const std::vector<RemoteFile>& remoteFiles,
                                                     const fs::path& folder,
                                                     const std::optional<std::string>& subPath) {
  std::vector<std::string> entries;
  for (const auto& remote : remoteFiles) {
    // Without a published size there is nothing to compare with.
    if (remote.size < 1) continue;
    std::string relative = remote.path;
    // The slash is part of the match: with sub-path "a", "a/x.bin" becomes "x.bin" while
    // "ab/x.bin" stays whole.
    if (subPath && relative.rfind(*subPath + "/", 0) == 0) relative.erase(0, subPath->size() + 1);
    struct stat status {};
    // A file that cannot be examined counts as 0 bytes, so a missing one is reported too, as in
    // "x.bin (0/1000 bytes)". A longer local file is not reported.
    const std::int64_t local =
        ::stat((folder / relative).c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : 0;
    if (local < remote.size) {
      entries.push_back(relative + " (" + std::to_string(local) + "/" + std::to_string(remote.size) +
                        " bytes)");
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

void ModelCache::clearCache(Repo repo, const std::filesystem::path& modelsDirectory) {
  std::error_code ignored;
  std::filesystem::remove_all(modelsDirectory / repo.folderName(), ignored);
}

void ModelCache::clearAllCaches() {
  // Shared by both removals, so an error in the first does not keep the second from running.
  std::error_code ignored;
  std::filesystem::remove_all(MLModelConfigurationUtils::defaultModelsDirectory(), ignored);
  std::filesystem::remove_all(platform::paths::home() / ".cache" / "rivulet", ignored);
  downloadLogger().info("All model caches cleared");
}

}  // namespace rivulet
