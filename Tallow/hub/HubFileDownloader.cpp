/*
 * Decides whether a cached copy can serve one repository file and fetches the file if not.
 * download reads the local metadata record, asks the hub for the current commit, entity tag and
 * size, and tries the cheapest proof first: same commit, same tag, then same SHA-256. When none
 * holds, transfer runs the Downloader on a partial file and blocks until it ends. The record is
 * written last, because later calls rely on it to skip the work.
 */
#include "Tallow/hub/HubFileDownloader.hpp"

#include <condition_variable>
#include <mutex>

#include "Tallow/hub/Downloader.hpp"
#include "Tallow/hub/EnvironmentError.hpp"
#include "Tallow/hub/HubClientError.hpp"
#include "platform/core/CancellationError.hpp"
#include "platform/core/Files.hpp"
#include "platform/net/PathLock.hpp"
#include "platform/net/RelativePath.hpp"
#include "platform/net/SideFiles.hpp"
#include "platform/net/Url.hpp"

namespace tallow {
namespace fs = std::filesystem;
namespace {

// The tag becomes part of a file name, so it may not hold a slash, which would add a folder level,
// and must stay under 200 bytes.
bool isSafeEtag(const std::string& etag) {
  return platform::isSafeRelativePath(etag) && etag.find('/') == std::string::npos && etag.size() < 200;
}

}  // namespace

std::string HubFileDownloader::source() const {
  std::string url = endpoint ? *endpoint : HubApi::kPublicEndpoint;
  if (repo.type == RepoType::spaces) url += "/spaces";
  if (repo.type == RepoType::datasets) url += "/datasets";
  std::string revisionComponent = platform::percentEncodePath(revision);
  // The revision must fill a single path segment, so slashes left by the encoding are escaped:
  // refs/pr/1 becomes refs%2Fpr%2F1. The loop ends because the replacement holds no slash.
  for (std::size_t at; (at = revisionComponent.find('/')) != std::string::npos;)
    revisionComponent.replace(at, 1, "%2F");
  return url + "/" + platform::percentEncodePath(repo.id) + "/resolve/" + revisionComponent + "/" +
         platform::percentEncodePath(relativeFilename);
}

void HubFileDownloader::prepareCacheDestination(const fs::path& incomplete) {
  platform::files::createDirectories(incomplete.parent_path(), 0755);
  std::error_code error;
  // An existing partial file is left alone, since a resumed transfer builds on its bytes.
  if (!fs::exists(incomplete, error)) {
    platform::files::replaceAtomically(incomplete, platform::files::temporaryBeside(incomplete), "", 0644);
  }
}

fs::path HubFileDownloader::download(const ProgressHandler& progressHandler, std::stop_token stop) const {
  if (!platform::isSafeRelativePath(relativeFilename)) {
    throw HubClientError::downloadError("Unsafe file name: " + relativeFilename);
  }
  const fs::path destinationPath = destination();
  // Held from before the record is read until return, so a second job on this path sees the first
  // one's finished file and record.
  platform::PathLock lock(destinationPath);

  const auto local = hub.readDownloadMetadata(metadataPath());
  const FileMetadata remote = hub.getFileMetadata(source(), stop);
  std::error_code error;
  const bool cached = fs::exists(destinationPath, error);

  if (remote.commitHash && HubApi::isValidCommitHash(*remote.commitHash) && cached && local &&
      local->commitHash == *remote.commitHash) {
    return destinationPath;
  }
  // Checked only after the commit comparison, which needs neither tag nor size. The dereferences
  // below depend on it.
  if (!remote.commitHash || !remote.etag || !remote.size || remote.location.empty()) {
    throw EnvironmentError::invalidMetadataError("File metadata must have been retrieved from server");
  }
  if (!isSafeEtag(*remote.etag))
    throw EnvironmentError::invalidMetadataError("Unsafe entity tag: " + *remote.etag);

  if (cached) {
    // A new commit may leave this file unchanged. Recording that commit lets the next call return
    // at the commit check.
    if (local && local->etag == *remote.etag) {
      hub.writeDownloadMetadata(*remote.commitHash, *remote.etag, metadataPath());
      return destinationPath;
    }
    // Needs no local record, but reads the whole file, so it comes last.
    if (HubApi::isValidSha256(*remote.etag) && HubApi::computeFileHash(destinationPath) == *remote.etag) {
      hub.writeDownloadMetadata(*remote.commitHash, *remote.etag, metadataPath());
      return destinationPath;
    }
  }

  if (platform::isSideFile(relativeFilename) && *remote.size > platform::kMaxSideFileBytes) {
    throw HubClientError::downloadError(
        relativeFilename + " is listed at " + std::to_string(*remote.size) + " bytes, more than the " +
        std::to_string(platform::kMaxSideFileBytes) + " a side file may hold");
  }

  // With the tag in the name, content that changed on the hub starts a new partial file instead of
  // extending the old one.
  const fs::path incomplete =
      repoMetadataDestination / (relativeFilename + "." + *remote.etag + ".incomplete");
  // A stored file's entity tag is the SHA-256 of its content. A resumed body may carry other
  // bytes than the range asked for, which no size shows: the file starts over once.
  const bool checksDigest = HubApi::isValidSha256(*remote.etag);
  // Runs at most twice. A mismatch after resuming from leftover bytes removes the result and tries
  // again; a mismatch on the second pass, or on a first pass that began empty, throws.
  for (bool restarted = false;; restarted = true) {
    prepareCacheDestination(incomplete);
    const bool resumed = Downloader::incompleteFileSize(incomplete) > 0;
    transfer(incomplete, *remote.size, progressHandler, stop);
    if (!checksDigest || HubApi::computeFileHash(destinationPath) == *remote.etag) break;
    fs::remove(destinationPath, error);
    if (!resumed || restarted)
      throw EnvironmentError::fileIntegrityError("Hash mismatch for " + destinationPath.filename().string());
  }
  hub.writeDownloadMetadata(*remote.commitHash, *remote.etag, metadataPath());
  return destinationPath;
}

void HubFileDownloader::transfer(const fs::path& incomplete, std::int64_t size,
                                 const ProgressHandler& progressHandler, const std::stop_token& stop) const {
  // These three are declared before the downloader so that they outlive it and the subscriber that
  // refers to them.
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<DownloadState> terminal;
  Downloader downloader(destination(), incomplete, backgroundSession, Downloader::kDefaultChunkSize);
  downloader.subscribe([&](const DownloadState& state) {
    if (state.kind == DownloadState::Kind::downloading) {
      if (progressHandler) progressHandler(state.progress, state.speed, state.serverSilent);
      return;
    }
    if (!state.isTerminal()) return;
    // The first terminal state wins. Notifying under the lock keeps the waiter from returning and
    // destroying the condition variable while it is in use.
    std::lock_guard guard(mutex);
    if (!terminal) terminal = state;
    finished.notify_all();
  });
  // Declared after the downloader, so it is destroyed first; its destructor waits for a cancel
  // call still running on another thread.
  std::stop_callback onStop(stop, [&] { downloader.cancel(); });
  downloader.download(source(), hfToken, std::nullopt, size, 10, 5);
  {
    std::unique_lock wait(mutex);
    finished.wait(wait, [&] { return terminal.has_value(); });
  }
  // A stop request outranks the reported error, but a transfer that completed anyway counts as
  // success.
  if (terminal->kind != DownloadState::Kind::completed) {
    if (stop.stop_requested()) throw platform::CancellationError();
    std::rethrow_exception(terminal->error);
  }
}

}  // namespace tallow
