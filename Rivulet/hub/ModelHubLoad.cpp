// ModelHub: loading with recovery and the size diagnosis after a second failure.
#include <chrono>
#include <cstdio>

#include "Rivulet/core/SystemInfo.hpp"
#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/hub/MonotonicProgress.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "platform/core/Files.hpp"
#include "platform/ml/Model.hpp"
#include "platform/net/PathLock.hpp"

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
  // The download adds the variant's required names itself, so only names beyond them are passed on
  // as extra.
  for (const auto& name : requiredFiles) {
    if (!required.count(name)) extra.insert(name);
  }
  // Tests the caller's requiredFiles, not the variant's full set: if those are complete, nothing
  // is downloaded even when other names of the variant are absent.
  const auto incomplete = ModelCache::incompleteFiles(repoFolder, requiredFiles);
  if (incomplete.empty()) {
    downloadLogger().info("Found " + folderName + " locally, no download needed");
    return;
  }
  if (ModelHub::offlineMode()) {
    downloadLogger().error("Offline mode: required models missing or incomplete at " + repoFolder.string() +
                           ": " + quotedList(incomplete));
    // Carries the full list of incomplete names, whereas download reports only the first one
    // missing.
    throw DownloadError::modelMissing(folderName, incomplete);
  }
  downloadLogger().info("Models missing or incomplete in cache at " + repoFolder.string() + ": " +
                        quotedList(incomplete));
  ModelHub::download(repo, modelsDirectory, variant, extra, config, progress, std::nullopt, stop);
}

// After a failed first load: logs why the cache is kept and returns false (the caller
// rethrows), or logs the purge about to happen and returns true.
bool shouldPurgeAndRetry(const std::exception_ptr& error) {
  const std::string description = describe(error);
  // Comes before the other tests because a cache deleted offline could not be fetched again.
  if (ModelHub::offlineMode()) {
    downloadLogger().warning("Offline mode: load failed and re-download blocked. " + description);
    return false;
  }
  // A cancelled load says nothing about the state of the files, so they are no reason to start
  // over.
  if (RetryPolicy::isCancellation(error)) {
    downloadLogger().info("Load cancelled; preserving model cache. " + description);
    return false;
  }
  // After a network fault the finished files are still useful, and the next download skips them.
  if (RetryPolicy::isRetryable(error)) {
    downloadLogger().warning("Load failed with transient network error; preserving model cache for resume. " +
                             description);
    return false;
  }
  downloadLogger().warning("First load failed: " + description);
  downloadLogger().info("Deleting cache and re-downloading\u2026");
  return true;
}

void purge(const fs::path& repoFolder) {
  platform::PathLock lock(repoFolder);  // never delete a folder a download is writing
  ModelCache::purgeCorruptedCache(repoFolder);
}

// Two decimals, without the unit: 1.5 seconds gives "1500.00".
std::string milliseconds(std::chrono::steady_clock::duration elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::chrono::duration<double, std::milli>(elapsed).count());
  return text;
}

// One complete attempt: download if a model is missing, then load the requested names in order. It
// does no recovery of its own; exceptions go to loadModels, which decides whether to purge and
// call it again.
std::map<std::string, std::shared_ptr<platform::Model>> loadModelsOnce(
    Repo repo, const std::vector<std::string>& modelNames, const fs::path& directory,
    platform::ComputeUnits computeUnits, const std::optional<std::string>& variant,
    const DownloadConfig& config, const ProgressHandler& progress, const std::stop_token& stop) {
  SystemInfo::logOnce(downloadLogger());
  platform::files::createDirectories(directory, 0755);
  const std::string folderName = repo.folderName();
  const fs::path repoFolder = directory / folderName;
  const ModelNameSet required = ModelNames::getRequiredModelNames(repo, variant);
  ModelNameSet extra;
  for (const auto& name : modelNames) {
    if (!required.count(name)) extra.insert(name);
  }
  // The presence check covers the variant's whole required set as well as the requested names,
  // although only the requested ones are loaded below.
  ModelNameSet all = required;
  all.insert(extra.begin(), extra.end());

  const auto missing = ModelCache::missingModels(repoFolder, all);
  if (!missing.empty() && ModelHub::offlineMode()) {
    downloadLogger().error("Offline mode: required models missing at " + repoFolder.string() + ": " +
                           quotedList(missing));
    throw DownloadError::modelMissing(folderName, missing);
  }
  if (!missing.empty()) {
    downloadLogger().info("Models not found in cache at " + repoFolder.string());
    ModelHub::download(repo, directory, variant, extra, config, progress, std::nullopt, stop);
  } else {
    downloadLogger().info("Found " + folderName + " locally, no download needed");
    // Jumps to the value at which a download would have ended, so the compile phase starts from
    // 0.5 in both cases.
    if (progress) progress(DownloadProgress{0.5, DownloadPhase::downloading(0, 0)});
  }

  const platform::ModelConfiguration configuration =
      MLModelConfigurationUtils::defaultConfiguration(computeUnits);
  std::map<std::string, std::shared_ptr<platform::Model>> models;
  // Zero for an empty request, but then the loop that divides by it does not run, and the result
  // is an empty map.
  const auto count = static_cast<double>(modelNames.size());
  for (std::size_t i = 0; i < modelNames.size(); ++i) {
    const std::string& name = modelNames[i];
    // Done before the load, so a problem with the bundle's layout can surface ahead of the model
    // loader's own error.
    ModelCache::validateCompiledModelLayout(repoFolder / name, name);
    // Reported before the model loads, so it shows the work already done: the second of four
    // models gives 0.5 + 0.5 / 4 = 0.625.
    if (progress)
      progress(
          DownloadProgress{0.5 + (static_cast<double>(i) * 0.5) / count, DownloadPhase::compiling(name)});
    const auto started = std::chrono::steady_clock::now();
    auto model = platform::Model::load(repoFolder / name, configuration);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // A name requested twice is loaded twice, and the later model replaces the earlier one.
    models[name] = std::move(model);
    downloadLogger().info("Compiled model " + name + " in " + milliseconds(elapsed) +
                          " ms :: " + SystemInfo::summary());
  }
  if (progress) progress(DownloadProgress{1.0, DownloadPhase::compiling("")});
  return models;
}

}  // namespace

// Makes at most two attempts, with the repository folder deleted in between. The download is part
// of the attempt, so its errors also pass through shouldPurgeAndRetry, unlike in runWithRecovery.
std::map<std::string, std::shared_ptr<platform::Model>> ModelHub::loadModels(
    Repo repo, const std::vector<std::string>& modelNames, const fs::path& directory,
    platform::ComputeUnits computeUnits, const std::optional<std::string>& variant,
    const DownloadConfig& config, const ProgressHandler& progressHandler, std::stop_token stop) {
  SystemInfo::logOnce(downloadLogger());
  // Wrapped once outside both attempts, so the second, whose download reports from 0.0 again, goes
  // through the same wrapper as the first.
  const ProgressHandler progress = monotonicProgress(progressHandler);
  try {
    return loadModelsOnce(repo, modelNames, directory, computeUnits, variant, config, progress, stop);
  } catch (...) {
    // The bare throw passes on the original exception with its type intact.
    if (!shouldPurgeAndRetry(std::current_exception())) throw;
  }
  // Needed before the retry: download skips files that exist, so damaged ones would otherwise be
  // kept and fail again.
  purge(directory / repo.folderName());
  try {
    return loadModelsOnce(repo, modelNames, directory, computeUnits, variant, config, progress, stop);
  } catch (...) {
    // A cancelled retry needs no diagnosis, which would cost another listing request.
    if (!RetryPolicy::isCancellation(std::current_exception())) {
      ModelNameSet names = ModelNames::getRequiredModelNames(repo, variant);
      names.insert(modelNames.begin(), modelNames.end());
      logLoadFailureSizeDiagnosis(repo, directory, names);
    }
    // The caller gets the error of the second attempt; the first one appears only in the log.
    throw;
  }
}

// The same recovery for callers that load models themselves. The load callback may run twice, so
// it must cope with being repeated after a partly completed first run.
void ModelHub::runWithRecovery(Repo repo, const fs::path& modelsDirectory, const ModelNameSet& requiredFiles,
                               const std::optional<std::string>& variant, const DownloadConfig& config,
                               const ProgressHandler& progressHandler, const std::function<void()>& load,
                               const std::stop_token& stop) {
  SystemInfo::logOnce(downloadLogger());
  const ProgressHandler progress = monotonicProgress(progressHandler);
  // Outside the try block, so a failed download reaches the caller directly and never leads to a
  // purge.
  ensureRepository(repo, modelsDirectory, requiredFiles, variant, config, progress, stop);
  try {
    load();
    return;
  } catch (...) {
    if (!shouldPurgeAndRetry(std::current_exception())) throw;
  }
  purge(modelsDirectory / repo.folderName());
  // Fills the folder again after the purge. An error here also goes straight to the caller,
  // without the size diagnosis.
  ensureRepository(repo, modelsDirectory, requiredFiles, variant, config, progress, stop);
  try {
    load();
  } catch (...) {
    if (!RetryPolicy::isCancellation(std::current_exception()))
      logLoadFailureSizeDiagnosis(repo, modelsDirectory, requiredFiles);
    throw;
  }
}

// Compares local file sizes with the published ones and only logs the outcome. It runs inside a
// catch block just before the rethrow, so an exception escaping from it would replace the load
// error; hence the listing is wrapped in its own try.
void ModelHub::logLoadFailureSizeDiagnosis(Repo repo, const fs::path& modelsDirectory,
                                           const ModelNameSet& requiredFiles) {
  if (offlineMode()) return;
  const std::string folderName = repo.folderName();
  const std::optional<std::string> subPath = repo.subPath();
  std::vector<std::string> patterns;
  // No closing slash here, unlike in download, so that a loose file can equal its pattern.
  for (const auto& name : requiredFiles) patterns.push_back(subPath ? *subPath + "/" + name : name);

  auto include = [&patterns](const std::string& path, bool isFolder) {
    for (const auto& pattern : patterns) {
      // Searching with rfind from position 0 is a prefix test. The added slash keeps
      // "Enc.mlmodelc" from matching "Enc.mlmodelc2/model.mil".
      if (path == pattern || path.rfind(pattern + "/", 0) == 0) return true;
      // Lets the listing reach nested names: the folder "v2" passes for the pattern
      // "v2/Enc.mlmodelc".
      if (isFolder && pattern.rfind(path + "/", 0) == 0) return true;
    }
    return false;
  };
  std::vector<RemoteFile> listed;
  try {
    listed = HFTreeLister::listTree(repo.remotePath(), subPath.value_or(""), include,
                                    HFTreeLister::fetch(HFClient::session()));
  } catch (...) {
    downloadLogger().warning("Load-failure size diagnosis unavailable: " +
                             describe(std::current_exception()));
    // Going on with an empty list would wrongly log that all files match.
    return;
  }
  // Listed paths still carry the sub-path that download strips on disk, so it is passed along for
  // matching the two.
  const auto undersized = ModelCache::undersizedFiles(listed, modelsDirectory / folderName, subPath);
  if (!undersized.empty()) {
    downloadLogger().error(
        "Load still failing and " + std::to_string(undersized.size()) + " " + folderName +
        " file(s) are smaller than their published HuggingFace size \u2014 the cache is truncated; "
        "clear it (ModelHub.clearCache) and re-download: " +
        joined(undersized));
  } else {
    downloadLogger().error(
        "Load still failing but all " + std::to_string(listed.size()) + " required " + folderName +
        " files match their published HuggingFace sizes \u2014 the download is intact and "
        "re-downloading cannot fix this. The model likely cannot run on this hardware/OS; try a "
        "different precision or variant.");
  }
}

}  // namespace rivulet
