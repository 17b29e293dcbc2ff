#include "Rivulet/hub/CheckpointInstaller.hpp"

#include <cstring>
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

const AppLogger& installLogger() {
  static const AppLogger logger("CheckpointInstaller");
  return logger;
}

void report(const ProgressHandler& progress, double fraction, int completed) {
  if (progress) progress(DownloadProgress{fraction, DownloadPhase::downloading(completed, 1)});
}

bool isNotFound(const DownloadError& error) {
  if (error.kind() != DownloadError::Kind::downloadFailed || !error.underlying()) return false;
  try {
    std::rethrow_exception(error.underlying());
  } catch (const HttpStatusError& status) {
    return status.code() == 404;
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

}  // namespace

fs::path CheckpointInstaller::checkpointPath(const PublicCheckpoint& checkpoint,
                                             const fs::path& modelsDirectory) {
  return modelsDirectory / kCheckpointFolder / checkpoint.file;
}

namespace {

// One file of the checkpoint's repository into the checkpoints folder under its own path.
// False when the hub has no such file.
bool fetch(const PublicCheckpoint& checkpoint, const std::string& file, const fs::path& checkpoints,
           const DownloadConfig& config, const ByteProgressCallback& onBytes, std::stop_token stop) {
  const fs::path path = checkpoints / file;
  try {
    FileDownloader::ensure(RemoteFile{file, -1}, checkpoint.repository, path, true, config, std::nullopt,
                           onBytes, stop);
  } catch (const DownloadError& error) {
    if (!isNotFound(error)) {
      removeEmptyFolders(path, checkpoints);
      throw;
    }
    installLogger().info("The hub has no file " + checkpoint.repository + "/" + file);
    removeQuietly(checkpoints);
    return false;
  } catch (...) {
    removeEmptyFolders(path, checkpoints);
    throw;
  }
  return true;
}

// One checkpoint of a set, reporting within [from, to) of the whole install. False when the
// hub has no such checkpoint or no file the converter reads beside it.
bool installOne(const PublicCheckpoint& checkpoint, const fs::path& modelsDirectory,
                const DownloadConfig& config, const ProgressHandler& progress, double from, double to,
                std::stop_token stop) {
  const fs::path path = CheckpointInstaller::checkpointPath(checkpoint, modelsDirectory);
  const fs::path checkpoints = modelsDirectory / kCheckpointFolder;
  const double fetched = from + kDownloadShare * (to - from);
  installLogger().info("Fetching the checkpoint " + checkpoint.repository + "/" + checkpoint.file);
  report(progress, from, 0);
  const auto onBytes = [&](std::int64_t written, std::int64_t expected) {
    if (expected > 0)
      report(progress, from + (fetched - from) * std::min(1.0, static_cast<double>(written) / expected), 0);
  };
  if (!fetch(checkpoint, checkpoint.file, checkpoints, config, onBytes, stop)) return false;
  for (const std::string& companion : checkpoint.companions)
    if (!fetch(checkpoint, companion, checkpoints, config, {}, stop)) return false;
  report(progress, fetched, 0);

  installLogger().info("Converting " + path.string() + " into " + modelsDirectory.string());
  const std::vector<std::string> arguments =
      platform::ConverterProcess::installArguments(path, modelsDirectory, checkpoint.options);
  platform::ChildProcess::Result run;
  try {
    const auto onFraction = [&](double fraction) {
      report(progress, fetched + (to - fetched) * fraction, 0);
    };
    try {
      run = platform::ConverterProcess::run(arguments, modelsDirectory, onFraction, stop);
    } catch (const platform::PosixError& error) {
      throw DownloadError::conversionFailed(
          checkpoint.file, "cannot start the converter " + platform::ConverterProcess::command().string() +
                               ": " + std::strerror(error.code()));
    }
  } catch (...) {
    removeQuietly(checkpoints);
    throw;
  }
  // Converted or not, the checkpoint has served: a failed conversion fetches it afresh.
  removeQuietly(checkpoints);
  if (!run.succeeded()) {
    const std::string message = platform::ConverterProcess::message(run);
    installLogger().error("Conversion of " + checkpoint.file + " failed: " + message);
    throw DownloadError::conversionFailed(checkpoint.file, message);
  }
  return true;
}

}  // namespace

bool CheckpointInstaller::install(Repo repo, const fs::path& modelsDirectory, const DownloadConfig& config,
                                  const ProgressHandler& progress, std::stop_token stop) {
  const std::vector<PublicCheckpoint> checkpoints = PublicCheckpoint::of(repo);
  if (checkpoints.empty() || HFClient::offlineMode()) return false;
  const double share = kInstalled / static_cast<double>(checkpoints.size());
  for (std::size_t i = 0; i < checkpoints.size(); ++i) {
    if (!installOne(checkpoints[i], modelsDirectory, config, progress, share * static_cast<double>(i),
                    share * static_cast<double>(i + 1), stop))
      return false;
  }
  report(progress, kInstalled, 1);
  installLogger().info("Installed " + repo.folderName() + " from its checkpoint");
  return true;
}

}  // namespace rivulet
