/*
 * Chooses once per call between two paths that both end in the repository's local folder. Online,
 * the hub lists the matching names and the files are downloaded one after another, with a single
 * SnapshotProgress carried across them. Offline, nothing is fetched: the files on disk are
 * narrowed by the globs, and the first one that fails its metadata or hash check ends the call
 * with an error.
 */
#include "Tallow/hub/SnapshotDownloader.hpp"

#include <optional>

#include "Tallow/hub/EnvironmentError.hpp"
#include "Tallow/hub/HubFileDownloader.hpp"
#include "Tallow/hub/NetworkMonitor.hpp"
#include "Tallow/util/Glob.hpp"
#include "platform/core/CancellationError.hpp"

namespace tallow {
namespace fs = std::filesystem;

fs::path SnapshotDownloader::snapshot(const Repo& repo, const std::string& revision,
                                      const std::vector<std::string>& globs,
                                      const HubApi::ProgressHandler& progressHandler,
                                      std::stop_token stop) const {
  const fs::path repoDestination = hub_.localRepoLocation(repo);
  const fs::path repoMetadataDestination = repoDestination / ".cache" / "huggingface" / "download";
  const bool monitorSaysOffline = NetworkMonitor::shared().state().shouldUseOfflineMode();
  // An override that holds false still counts as set: it forces the online path even when the
  // monitor reports no network.
  const bool offline = hub_.useOfflineMode() ? *hub_.useOfflineMode() : monitorSaysOffline;
  if (offline) return offlineSnapshot(repoDestination, repoMetadataDestination, globs);

  const std::vector<std::string> names = hub_.getFilenames(repo, revision, globs, stop);
  SnapshotProgress progress(static_cast<std::int64_t>(names.size()));
  for (const auto& name : names) {
    if (stop.stop_requested()) throw platform::CancellationError();
    progress.startFile();
    HubFileDownloader job{hub_,
                          repo,
                          revision,
                          repoDestination,
                          repoMetadataDestination,
                          name,
                          hub_.hfToken(),
                          hub_.endpoint(),
                          hub_.useBackgroundSession()};
    job.download(
        [&](double fraction, std::optional<double> speed, bool serverSilent) {
          progress.setFileFraction(fraction);
          progress.setServerSilent(serverSilent);
          // A report without a speed leaves the previous one in place, so the handler keeps seeing
          // the last known value.
          if (speed) progress.setThroughput(*speed);
          if (progressHandler) progressHandler(progress);
        },
        stop);
    // Catches a stop that arrived while the job was running but did not make it throw; the file is
    // then not counted as finished.
    if (stop.stop_requested()) throw platform::CancellationError();
    progress.finishFile();
  }
  // The last finishFile comes after the job's own reports, so this call is the one that shows the
  // full count, such as 4 of 4.
  if (progressHandler) progressHandler(progress);
  return repoDestination;
}

fs::path SnapshotDownloader::offlineSnapshot(const fs::path& repoDestination,
                                             const fs::path& repoMetadataDestination,
                                             const std::vector<std::string>& globs) const {
  std::error_code error;
  if (!fs::exists(repoDestination, error))
    throw EnvironmentError::offlineModeError("Repository not available locally");
  std::string repoPath = fs::canonical(repoDestination).string();
  // The closing slash keeps the prefix test on whole folder names: "/models/a/" does not match
  // "/models/ab/x".
  if (repoPath.empty() || repoPath.back() != '/') repoPath += '/';
  const auto relativeName = [&](const fs::path& file) -> std::optional<std::string> {
    std::error_code resolveError;
    const std::string resolved = fs::canonical(file, resolveError).string();
    // Links are resolved first, so a file whose target lies outside the repository folder has no
    // relative name. The glob filter skips such a file, while the metadata loop treats it as an
    // error.
    if (resolveError || resolved.rfind(repoPath, 0) != 0) return std::nullopt;
    return resolved.substr(repoPath.size());
  };

  std::vector<fs::path> files = HubApi::getFileUrls(repoDestination);
  if (files.empty())
    throw EnvironmentError::offlineModeError("No files available locally for this repository");
  if (!globs.empty()) {
    std::vector<fs::path> kept;
    for (const auto& file : files) {
      const auto relative = relativeName(file);
      if (!relative) continue;
      for (const auto& glob : globs) {
        if (!matching({*relative}, glob).empty()) {
          kept.push_back(file);
          // One matching glob is enough; going on could add the same file twice.
          break;
        }
      }
    }
    if (kept.empty()) {
      throw EnvironmentError::offlineModeError(
          "No files matching the requested patterns are available locally");
    }
    files = std::move(kept);
  }
  for (const auto& file : files) {
    const auto relative = relativeName(file);
    if (!relative)
      throw EnvironmentError::offlineModeError("Metadata not available for " + file.filename().string());
    // The metadata tree mirrors the repository: "a/b.json" is looked up as "a/b.json.metadata"
    // below the metadata folder.
    const auto metadata = hub_.readDownloadMetadata(repoMetadataDestination / (*relative + ".metadata"));
    if (!metadata)
      throw EnvironmentError::offlineModeError("Metadata not available for " + file.filename().string());
    // An etag that is not a SHA-256 cannot be compared with the file's hash, so for such a file
    // the presence of metadata is the whole check.
    if (HubApi::isValidSha256(metadata->etag) && HubApi::computeFileHash(file) != metadata->etag) {
      throw EnvironmentError::fileIntegrityError("Hash mismatch for " + file.filename().string());
    }
  }
  return repoDestination;
}

}  // namespace tallow
