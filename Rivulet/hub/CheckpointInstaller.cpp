#include "Rivulet/hub/CheckpointInstaller.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/FileDownloader.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/HFTreeLister.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/ConverterProcess.hpp"
#include "platform/core/Files.hpp"
#include "platform/net/FileLock.hpp"
#include "platform/net/TransferSilence.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

// Of each checkpoint's share, fetching fills the first 0.8 and converting the rest; the
// whole install ends at 0.5.
constexpr double kDownloadShare = 0.8;
constexpr double kInstalled = 0.5;
constexpr const char* kCheckpointFolder = ".checkpoints";
constexpr const char* kInstallLock = ".install.lock";

const AppLogger& installLogger() { return AppLogger::shared("CheckpointInstaller"); }

void report(const ProgressHandler& progress, double fraction, const DownloadPhase& phase,
            bool serverSilent = false) {
  if (progress) progress(DownloadProgress{fraction, phase, serverSilent});
}

// The hub has no such checkpoint (404), or does not give it to this user (401, 403: a gated
// repository whose conditions the user has not accepted, or no token).
bool isUnavailable(const DownloadError& error) {
  if (error.kind() != DownloadError::Kind::downloadFailed || !error.underlying()) return false;
  try {
    std::rethrow_exception(error.underlying());
  } catch (const HttpStatusError& status) {
    return status.code() == 404 || status.code() == 401 || status.code() == 403;
  } catch (...) {
  }
  return false;
}

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Folders the failed fetch made but wrote nothing into go, from the file's own up to the
// checkpoints folder; a partial file in them stays for the next attempt to resume.
void removeEmptyFolders(const fs::path& file, const fs::path& checkpoints) {
  std::error_code ignored;
  for (fs::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (!fs::is_empty(folder, ignored) || ignored) return;
    fs::remove(folder, ignored);
    if (folder == checkpoints) return;
  }
}

// A checkpoint's folder that has served or failed goes, and the checkpoints folder with it
// when no other checkpoint is in it.
void discard(const fs::path& folder) {
  removeQuietly(folder);
  removeEmptyFolders(folder, folder.parent_path());
}

}  // namespace

fs::path CheckpointInstaller::checkpointFolder(const PublicCheckpoint& checkpoint,
                                               const fs::path& modelsDirectory) {
  return modelsDirectory / kCheckpointFolder / fs::path(checkpoint.repository).filename();
}

fs::path CheckpointInstaller::checkpointPath(const PublicCheckpoint& checkpoint,
                                             const fs::path& modelsDirectory) {
  const fs::path folder = checkpointFolder(checkpoint, modelsDirectory);
  return checkpoint.file.empty() ? folder : folder / checkpoint.file;
}

namespace {

// The hub's entries of the checkpoint's files, by path: their sizes and digests are what the
// fetch accepts. Throws DownloadError::downloadFailed with the status when the hub does not
// have the repository or does not give it (401, 403, 404), and the listing's errors.
std::map<std::string, RemoteFile> listCheckpoint(const PublicCheckpoint& checkpoint,
                                                 const std::vector<std::string>& files,
                                                 std::stop_token stop) {
  // A listing is small: a server silent for as long as a transfer may be fails it.
  const HFTreeLister::Fetch fetchPage =
      HFTreeLister::fetch(HFClient::session(), std::chrono::duration<double>(platform::kSilenceLimitSeconds));
  const HFTreeLister::Fetch judged = [&](const platform::Url& url, std::stop_token pageStop) {
    HFTreeLister::FetchResult result = fetchPage(url, std::move(pageStop));
    const int status = result.response.statusCode;
    if (status == 401 || status == 403 || status == 404)
      throw DownloadError::downloadFailed(checkpoint.repository,
                                          std::make_exception_ptr(HttpStatusError(status)));
    return result;
  };
  const auto wanted = [&](const std::string& path, bool isFolder) {
    return std::any_of(files.begin(), files.end(), [&](const std::string& file) {
      return isFolder ? file.starts_with(path + "/") : file == path;
    });
  };
  std::map<std::string, RemoteFile> listed;
  for (RemoteFile& file : HFTreeLister::listTree(checkpoint.repository, "", wanted, judged, stop))
    listed.emplace(file.path, std::move(file));
  return listed;
}

// The checkpoint's files into its folder, each with an equal part of [from, to) by bytes,
// each as long as the hub lists it and, where it lists one, with its SHA-256. False, having
// removed the folder, when the hub has no such file or does not give it.
bool fetch(const PublicCheckpoint& checkpoint, const fs::path& modelsDirectory, const DownloadConfig& config,
           const ProgressHandler& progress, double from, double to, std::stop_token stop) {
  const fs::path folder = CheckpointInstaller::checkpointFolder(checkpoint, modelsDirectory);
  const std::vector<std::string> files = checkpoint.fetched();
  std::map<std::string, RemoteFile> listed;
  try {
    listed = listCheckpoint(checkpoint, files, stop);
  } catch (const DownloadError& error) {
    if (!isUnavailable(error)) throw;
    installLogger().info("The hub does not give the checkpoint " + checkpoint.repository + " (" +
                         error.what() + ")");
    discard(folder);
    return false;
  }
  const double share = (to - from) / static_cast<double>(files.size());
  // The bytes of the files fetched before this one, for the phase's sizes.
  std::int64_t before = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const double start = from + share * static_cast<double>(i);
    const fs::path path = folder / files[i];
    const auto entry = listed.find(files[i]);
    if (entry == listed.end()) {
      installLogger().info("The hub lists no checkpoint file " + checkpoint.repository + "/" + files[i]);
      discard(folder);
      return false;
    }
    try {
      // The watchdog's thread reports a silence with what the transfer last reached.
      std::atomic<double> reached = start;
      std::atomic<std::int64_t> written = 0, expected = 0;
      const auto phase = [&] {
        const std::int64_t done = written;
        return DownloadPhase::downloadingBytes(before + done,
                                               before + std::max<std::int64_t>(done, expected));
      };
      const auto onBytes = [&](std::int64_t done, std::int64_t total) {
        if (total <= 0) return;
        written = done;
        expected = total;
        reached = start + share * std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
        report(progress, reached, phase());
      };
      const auto onSilence = [&] { report(progress, reached, phase(), true); };
      FileDownloader::ensure(entry->second, checkpoint.repository, path, true, config, std::nullopt, onBytes,
                             stop, onSilence);
      std::error_code unknown;
      const auto size = fs::file_size(path, unknown);
      if (!unknown) before += static_cast<std::int64_t>(size);
    } catch (const DownloadError& error) {
      if (!isUnavailable(error)) {
        removeEmptyFolders(path, modelsDirectory / kCheckpointFolder);
        throw;
      }
      installLogger().info("The hub does not give the checkpoint file " + checkpoint.repository + "/" +
                           files[i] + " (" + error.what() + ")");
      discard(folder);
      return false;
    } catch (...) {
      removeEmptyFolders(path, modelsDirectory / kCheckpointFolder);
      throw;
    }
  }
  return true;
}

// One checkpoint of a set, reporting within [from, to) of the whole install. False when the
// hub has no such checkpoint or does not give it.
bool installOne(const PublicCheckpoint& checkpoint, const fs::path& modelsDirectory,
                const DownloadConfig& config, const ProgressHandler& progress, double from, double to,
                std::stop_token stop) {
  const fs::path folder = CheckpointInstaller::checkpointFolder(checkpoint, modelsDirectory);
  const fs::path path = CheckpointInstaller::checkpointPath(checkpoint, modelsDirectory);
  const double fetched = from + kDownloadShare * (to - from);
  installLogger().info("Fetching the checkpoint " + checkpoint.repository + "/" + checkpoint.file);
  report(progress, from, DownloadPhase::downloading(0, 1));
  if (!fetch(checkpoint, modelsDirectory, config, progress, from, fetched, stop)) return false;
  report(progress, fetched, DownloadPhase::converting(0.0));

  installLogger().info("Converting " + path.string() + " into " + modelsDirectory.string());
  const std::vector<std::string> arguments =
      platform::ConverterProcess::installArguments(path, modelsDirectory, checkpoint.options);
  const std::string name = path.filename().string();
  platform::ChildProcess::Result run;
  const auto onFraction = [&](double fraction) {
    report(progress, fetched + (to - fetched) * fraction, DownloadPhase::converting(fraction));
  };
  // The fetched checkpoint stays until a conversion succeeds: one stopped or killed (most
  // often for lack of memory) converts again without fetching gigabytes again.
  try {
    run = platform::ConverterProcess::run(arguments, modelsDirectory, onFraction, stop);
  } catch (const platform::PosixError& error) {
    throw DownloadError::conversionFailed(name, "cannot start the converter " +
                                                    platform::ConverterProcess::command().string() + ": " +
                                                    std::strerror(error.code()));
  }
  if (!run.succeeded()) {
    const std::string message = platform::ConverterProcess::message(run, checkpoint.conversionPeakGigabytes);
    installLogger().error("Conversion of " + name + " failed: " + message);
    // A converter that ended by itself judged the files: the next attempt fetches them afresh.
    if (WIFEXITED(run.status)) discard(folder);
    throw DownloadError::conversionFailed(name, message);
  }
  discard(folder);
  return true;
}

}  // namespace

bool CheckpointInstaller::install(Repo repo, const fs::path& modelsDirectory, const DownloadConfig& config,
                                  const ProgressHandler& progress, std::stop_token stop) {
  return install(repo, PublicCheckpoint::of(repo), modelsDirectory, config, progress, std::move(stop));
}

namespace {

// The checkpoints one after the other, with the install lock held.
bool installAll(Repo repo, const std::vector<PublicCheckpoint>& checkpoints, const fs::path& modelsDirectory,
                const DownloadConfig& config, const ProgressHandler& progress, const std::stop_token& stop) {
  const double share = kInstalled / static_cast<double>(checkpoints.size());
  for (std::size_t i = 0; i < checkpoints.size(); ++i) {
    if (!installOne(checkpoints[i], modelsDirectory, config, progress, share * static_cast<double>(i),
                    share * static_cast<double>(i + 1), stop))
      return false;
  }
  report(progress, kInstalled, DownloadPhase::converting(1.0));
  installLogger().info("Installed " + repo.folderName() + " from its checkpoint");
  return true;
}

// Held while checkpoints are fetched and converted into the folder: the application, its
// evaluation modes and the package's programs may install into one models folder at once,
// and would otherwise write the same partial files and staged sets.
platform::FileLock lockInstalls(const fs::path& modelsDirectory, const std::stop_token& stop) {
  platform::files::createDirectories(modelsDirectory, 0755);
  return platform::FileLock(modelsDirectory / kInstallLock, stop);
}

// Fetching gigabytes that nothing can convert would only end in this error later.
void requireConverter(Repo repo) {
  if (!platform::ConverterProcess::find())
    throw DownloadError::converterMissing(repo.folderName(), platform::ConverterProcess::notFoundMessage());
}

// A compiled model left without its files or with a partial file inside counts as missing, so that it is
// converted again rather than loaded.
bool holdsAll(const fs::path& folder, const ModelNameSet& required) {
  return ModelCache::incompleteFiles(folder, required).empty();
}

}  // namespace

bool CheckpointInstaller::install(Repo repo, const std::vector<PublicCheckpoint>& checkpoints,
                                  const fs::path& modelsDirectory, const DownloadConfig& config,
                                  const ProgressHandler& progress, std::stop_token stop) {
  if (checkpoints.empty() || HFClient::offlineMode()) return false;
  requireConverter(repo);
  const platform::FileLock lock = lockInstalls(modelsDirectory, stop);
  return installAll(repo, checkpoints, modelsDirectory, config, progress, stop);
}

bool CheckpointInstaller::installUnlessPresent(Repo repo, const fs::path& modelsDirectory,
                                               const ModelNameSet& required, const DownloadConfig& config,
                                               const ProgressHandler& progress, std::stop_token stop) {
  const fs::path folder = modelsDirectory / repo.folderName();
  const std::vector<PublicCheckpoint> checkpoints = PublicCheckpoint::of(repo);
  if (holdsAll(folder, required) || checkpoints.empty() || HFClient::offlineMode()) return false;
  requireConverter(repo);
  const platform::FileLock lock = lockInstalls(modelsDirectory, stop);
  // Another program may have installed the set while this one waited.
  if (holdsAll(folder, required)) return false;
  return installAll(repo, checkpoints, modelsDirectory, config, progress, stop);
}

}  // namespace rivulet
