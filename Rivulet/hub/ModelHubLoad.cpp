// ModelHub: loading with recovery and the size diagnosis after a second failure.
#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/HubLog.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/hub/MonotonicProgress.hpp"
#include "Rivulet/hub/PathLock.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "Rivulet/models/ModelNames.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

// ["a", "b"]
std::string quotedList(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "\"" + names[i] + "\"";
  }
  return out + "]";
}

std::string joined(const std::vector<std::string>& entries) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ", ";
    out += entries[i];
  }
  return out;
}

// Makes the repository folder hold `requiredFiles`, downloading what is missing.
void ensureRepository(Repo repo, const fs::path& modelsDirectory, const ModelNameSet& requiredFiles,
                      const std::optional<std::string>& variant, const DownloadConfig& config,
                      const ProgressHandler& progress, const std::stop_token& stop) {
  const std::string folderName = repo.folderName();
  const fs::path repoFolder = modelsDirectory / folderName;
  const ModelNameSet required = ModelNames::getRequiredModelNames(repo, variant);
  ModelNameSet extra;
  for (const auto& name : requiredFiles) {
    if (!required.count(name)) extra.insert(name);
  }
  const auto incomplete = ModelCache::incompleteFiles(repoFolder, requiredFiles);
  if (incomplete.empty()) {
    downloadLogger().info("Found " + folderName + " locally, no download needed");
    return;
  }
  if (ModelHub::offlineMode()) {
    downloadLogger().error("Offline mode: required models missing or incomplete at " + repoFolder.string() + ": " +
                           quotedList(incomplete));
    throw DownloadError::modelMissing(folderName, incomplete);
  }
  downloadLogger().info("Models missing or incomplete in cache at " + repoFolder.string() + ": " +
                        quotedList(incomplete));
  ModelHub::download(repo, modelsDirectory, variant, extra, config, progress, std::nullopt, stop);
}

}  // namespace

void ModelHub::runWithRecovery(Repo repo, const fs::path& modelsDirectory, const ModelNameSet& requiredFiles,
                               const std::optional<std::string>& variant, const DownloadConfig& config,
                               const ProgressHandler& progressHandler, const std::function<void()>& load,
                               const std::stop_token& stop) {
  const ProgressHandler progress = monotonicProgress(progressHandler);
  ensureRepository(repo, modelsDirectory, requiredFiles, variant, config, progress, stop);
  try {
    load();
    return;
  } catch (...) {
    const std::exception_ptr first = std::current_exception();
    const std::string description = describe(first);
    if (offlineMode()) {
      logWarning(downloadLogger(), "Offline mode: load failed and re-download blocked. " + description);
      throw;
    }
    if (RetryPolicy::isCancellation(first)) {
      downloadLogger().info("Load cancelled; preserving model cache. " + description);
      throw;
    }
    if (RetryPolicy::isRetryable(first)) {
      logWarning(downloadLogger(),
                 "Load failed with transient network error; preserving model cache for resume. " + description);
      throw;
    }
    logWarning(downloadLogger(), "First load failed: " + description);
    downloadLogger().info("Deleting cache and re-downloading\u2026");
  }
  {
    const fs::path repoFolder = modelsDirectory / repo.folderName();
    PathLock lock(repoFolder);  // never delete a folder a download is writing
    ModelCache::purgeCorruptedCache(repoFolder);
  }
  ensureRepository(repo, modelsDirectory, requiredFiles, variant, config, progress, stop);
  try {
    load();
  } catch (...) {
    if (!RetryPolicy::isCancellation(std::current_exception()))
      logLoadFailureSizeDiagnosis(repo, modelsDirectory, requiredFiles);
    throw;
  }
}

void ModelHub::logLoadFailureSizeDiagnosis(Repo repo, const fs::path& modelsDirectory,
                                           const ModelNameSet& requiredFiles) {
  if (offlineMode()) return;
  const std::string folderName = repo.folderName();
  const std::optional<std::string> subPath = repo.subPath();
  std::vector<std::string> patterns;
  for (const auto& name : requiredFiles) patterns.push_back(subPath ? *subPath + "/" + name : name);

  auto include = [&patterns](const std::string& path, bool isFolder) {
    for (const auto& pattern : patterns) {
      if (path == pattern || path.rfind(pattern + "/", 0) == 0) return true;
      if (isFolder && pattern.rfind(path + "/", 0) == 0) return true;
    }
    return false;
  };
  std::vector<RemoteFile> listed;
  try {
    listed = HFTreeLister::listTree(repo.remotePath(), subPath.value_or(""), include,
                                   HFTreeLister::fetch(HFClient::session()));
  } catch (...) {
    logWarning(downloadLogger(), "Load-failure size diagnosis unavailable: " + describe(std::current_exception()));
    return;
  }
  const auto undersized = ModelCache::undersizedFiles(listed, modelsDirectory / folderName, subPath);
  if (!undersized.empty()) {
    downloadLogger().error("Load still failing and " + std::to_string(undersized.size()) + " " + folderName +
                           " file(s) are smaller than their published HuggingFace size \u2014 the cache is truncated; "
                           "clear it (ModelHub.clearCache) and re-download: " +
                           joined(undersized));
  } else {
    downloadLogger().error("Load still failing but all " + std::to_string(listed.size()) + " required " +
                           folderName +
                           " files match their published HuggingFace sizes \u2014 the download is intact and "
                           "re-downloading cannot fix this. The model likely cannot run on this hardware/OS; try a "
                           "different precision or variant.");
  }
}

}  // namespace rivulet
