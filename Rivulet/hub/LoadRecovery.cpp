/*
 * Runs a model load with one chance of recovery from a damaged cache. run supplies the steps and
 * runRound orders them: prepare the files, attempt the load, and on a failure that may come from
 * the files, purge the folder, prepare again and attempt once more. A second failure is diagnosed,
 * unless it was a cancellation, and then rethrown. shouldPurgeAndRetry guards the purge, so
 * offline, cancelled and transient network failures leave the cache in place.
 */
#include "Rivulet/hub/LoadRecovery.hpp"

#include <exception>

#include "Rivulet/core/SystemInfo.hpp"
#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/LoadFailureDiagnosis.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/hub/MonotonicProgress.hpp"
#include "Rivulet/hub/RepositoryDownloader.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "Rivulet/hub/detail/HubDetail.hpp"
#include "Rivulet/hub/detail/HubLog.hpp"
#include "platform/net/PathLock.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

// Makes the repository folder hold `options.requiredFiles`, downloading what is missing.
void ensureRepository(const LoadRecovery::Options& options, const ProgressHandler& progress,
                      const std::stop_token& stop) {
  const std::string folderName = options.repo.folderName();
  const fs::path repoFolder = options.modelsDirectory / folderName;
  // Checked before the offline switch is consulted, so a complete local copy loads without a
  // network.
  const auto incomplete = ModelCache::incompleteFiles(repoFolder, options.requiredFiles);
  if (incomplete.empty()) {
    downloadLogger().info("Found " + folderName + " locally, no download needed");
    return;
  }
  LoadRecovery::fetchAbsent(options,
                            {.names = incomplete,
                             .absence = "missing or incomplete",
                             .note = "Models missing or incomplete in cache at " + repoFolder.string() +
                                     ": " + detail::quotedList(incomplete)},
                            progress, stop);
}

// After a failed first load: logs why the cache is kept and returns false (the caller
// rethrows), or logs the purge about to happen and returns true.
bool shouldPurgeAndRetry(const std::exception_ptr& error) {
  const std::string description = describe(error);
  // Comes first because, while offline, a purged folder could not be downloaded again, whatever
  // the error was.
  if (HFClient::offlineMode()) {
    downloadLogger().warning("Offline mode: load failed and re-download blocked. " + description);
    return false;
  }
  if (RetryPolicy::isCancellation(error)) {
    downloadLogger().info("Load cancelled; preserving model cache. " + description);
    return false;
  }
  // A network error says nothing about the files already on disk, so deleting them would only
  // throw away finished work.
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
  // The lock is a local of this function, so it covers just the deletion and is gone before the
  // next prepare starts.
  platform::PathLock lock(repoFolder);  // never delete a folder a download is writing
  ModelCache::purgeCorruptedCache(repoFolder);
}

}  // namespace

void LoadRecovery::fetchAbsent(const Options& options, const Absent& absent, const ProgressHandler& progress,
                               const std::stop_token& stop) {
  const std::string folderName = options.repo.folderName();
  // Reached only once something is known to be absent, so being offline is final here; the error
  // names the absent entries.
  if (HFClient::offlineMode()) {
    downloadLogger().error("Offline mode: required models " + absent.absence + " at " +
                           (options.modelsDirectory / folderName).string() + ": " +
                           detail::quotedList(absent.names));
    throw DownloadError::modelMissing(folderName, absent.names);
  }
  downloadLogger().info(absent.note);
  // The download adds the repository's required names itself; any among these change nothing.
  RepositoryDownloader::download({.repo = options.repo,
                                  .modelsDirectory = options.modelsDirectory,
                                  .variant = options.variant,
                                  .additionalModelNames = options.requiredFiles,
                                  .config = options.config,
                                  .progress = progress},
                                 stop);
}

void LoadRecovery::run(const Options& options, const std::function<void()>& load, std::stop_token stop) {
  SystemInfo::logOnce(downloadLogger());
  // Wrapped once and shared by both prepare steps, so a second download reports through the same
  // handler as the first.
  const ProgressHandler progress = monotonicProgress(options.progress);
  // The lambdas borrow options, progress and stop by reference, which holds because runRound
  // finishes before run returns.
  runRound(
      {.repoFolder = options.modelsDirectory / options.repo.folderName(),
       .prepare = [&] { ensureRepository(options, progress, stop); },
       .attempt = load,
       .diagnose =
           [&] { LoadFailureDiagnosis::log(options.repo, options.modelsDirectory, options.requiredFiles); }});
}

void LoadRecovery::runRound(const Round& round) {
  // Stands outside the try block, so a failed download goes straight to the caller and never
  // triggers a purge.
  if (round.prepare) round.prepare();
  try {
    round.attempt();
    return;
  } catch (...) {
    if (!shouldPurgeAndRetry(std::current_exception())) throw;
  }
  // Runs after the handler has ended: the first load error is dropped, and any failure from here
  // on is what the caller sees.
  purge(round.repoFolder);
  if (round.prepare) round.prepare();
  try {
    round.attempt();
  } catch (...) {
    // A cancelled load tells nothing about the files, so the hub listing is skipped; either way
    // the error is rethrown and no third attempt follows.
    if (!RetryPolicy::isCancellation(std::current_exception())) round.diagnose();
    throw;
  }
}

}  // namespace rivulet
