#include "Rivulet/hub/CheckpointInstaller.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/FileDownloader.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/ConverterProcess.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

// Of each checkpoint's share, fetching fills the first 0.8 and converting the rest; the
// whole install ends at 0.5.
constexpr double kDownloadShare = 0.8;
constexpr double kInstalled = 0.5;
constexpr const char* kCheckpointFolder = ".checkpoints";

const AppLogger& installLogger() { return AppLogger::shared("CheckpointInstaller"); }

void report(const ProgressHandler& progress, double fraction, const DownloadPhase& phase) {
  if (progress) progress(DownloadProgress{fraction, phase});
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

// The checkpoint's files into its folder, each with an equal part of [from, to) by bytes.
// False, having removed the folder, when the hub has no such file or does not give it.
bool fetch(const PublicCheckpoint& checkpoint, const fs::path& modelsDirectory, const DownloadConfig& config,
           const ProgressHandler& progress, double from, double to, std::stop_token stop) {
  const fs::path folder = CheckpointInstaller::checkpointFolder(checkpoint, modelsDirectory);
  const std::vector<std::string> files = checkpoint.fetched();
  const double share = (to - from) / static_cast<double>(files.size());
  // The bytes of the files fetched before this one, for the phase's sizes.
  std::int64_t before = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const double start = from + share * static_cast<double>(i);
    const fs::path path = folder / files[i];
    try {
      const auto onBytes = [&](std::int64_t written, std::int64_t expected) {
        if (expected > 0)
          report(progress, start + share * std::min(1.0, static_cast<double>(written) / expected),
                 DownloadPhase::downloadingBytes(before + written, before + std::max(written, expected)));
      };
      FileDownloader::ensure(RemoteFile{files[i], -1}, checkpoint.repository, path, true, config,
                             std::nullopt, onBytes, stop);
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

bool CheckpointInstaller::install(Repo repo, const std::vector<PublicCheckpoint>& checkpoints,
                                  const fs::path& modelsDirectory, const DownloadConfig& config,
                                  const ProgressHandler& progress, std::stop_token stop) {
  if (checkpoints.empty() || HFClient::offlineMode()) return false;
  // Fetching gigabytes that nothing can convert would only end in this error later.
  if (!platform::ConverterProcess::find())
    throw DownloadError::converterMissing(repo.folderName(), platform::ConverterProcess::notFoundMessage());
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

bool CheckpointInstaller::installUnlessPresent(Repo repo, const fs::path& modelsDirectory,
                                               const ModelNameSet& required, const DownloadConfig& config,
                                               const ProgressHandler& progress, std::stop_token stop) {
  const fs::path folder = modelsDirectory / repo.folderName();
  std::error_code ignored;
  const bool present = std::all_of(required.begin(), required.end(), [&](const std::string& name) {
    return fs::exists(folder / name, ignored);
  });
  return !present && install(repo, modelsDirectory, config, progress, std::move(stop));
}

}  // namespace rivulet
