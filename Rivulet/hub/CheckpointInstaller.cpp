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

// Fetching fills 0.0 to 0.4, converting 0.4 to 0.5.
constexpr double kDownloadShare = 0.4;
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

// A folder the failed fetch made but wrote nothing into goes; a partial checkpoint in it
// stays for the next attempt to resume.
void removeIfEmpty(const fs::path& folder) {
  std::error_code ignored;
  if (fs::is_empty(folder, ignored)) fs::remove(folder, ignored);
}

}  // namespace

fs::path CheckpointInstaller::checkpointPath(const PublicCheckpoint& checkpoint,
                                             const fs::path& modelsDirectory) {
  return modelsDirectory / kCheckpointFolder / checkpoint.file;
}

bool CheckpointInstaller::install(Repo repo, const fs::path& modelsDirectory, const DownloadConfig& config,
                                  const ProgressHandler& progress, std::stop_token stop) {
  const std::optional<PublicCheckpoint> checkpoint = PublicCheckpoint::of(repo);
  if (!checkpoint || HFClient::offlineMode()) return false;
  const fs::path path = checkpointPath(*checkpoint, modelsDirectory);
  installLogger().info("Fetching the checkpoint " + checkpoint->repository + "/" + checkpoint->file);
  report(progress, 0.0, 0);
  try {
    const auto onBytes = [&](std::int64_t written, std::int64_t expected) {
      if (expected > 0)
        report(progress, kDownloadShare * std::min(1.0, static_cast<double>(written) / expected), 0);
    };
    FileDownloader::ensure(RemoteFile{checkpoint->file, -1}, checkpoint->repository, path, true, config,
                           std::nullopt, onBytes, stop);
  } catch (const DownloadError& error) {
    if (!isNotFound(error)) {
      removeIfEmpty(path.parent_path());
      throw;
    }
    installLogger().info("The hub has no checkpoint " + checkpoint->repository + "/" + checkpoint->file);
    removeQuietly(path.parent_path());
    return false;
  } catch (...) {
    removeIfEmpty(path.parent_path());
    throw;
  }
  report(progress, kDownloadShare, 0);

  installLogger().info("Converting " + path.string() + " into " + modelsDirectory.string());
  const std::vector<std::string> arguments = platform::ConverterProcess::installArguments(
      path, modelsDirectory, platform::contract::converter::versionOption, checkpoint->version);
  platform::ChildProcess::Result run;
  try {
    const auto onFraction = [&](double fraction) {
      report(progress, kDownloadShare + (kInstalled - kDownloadShare) * fraction, 0);
    };
    try {
      run = platform::ConverterProcess::run(arguments, modelsDirectory, onFraction, stop);
    } catch (const platform::PosixError& error) {
      throw DownloadError::conversionFailed(
          checkpoint->file, "cannot start the converter " + platform::ConverterProcess::command().string() +
                                ": " + std::strerror(error.code()));
    }
  } catch (...) {
    removeQuietly(path.parent_path());
    throw;
  }
  // Converted or not, the checkpoint has served: a failed conversion fetches it afresh.
  removeQuietly(path.parent_path());
  if (!run.succeeded()) {
    const std::string message = platform::ConverterProcess::message(run);
    installLogger().error("Conversion of " + checkpoint->file + " failed: " + message);
    throw DownloadError::conversionFailed(checkpoint->file, message);
  }
  report(progress, kInstalled, 1);
  installLogger().info("Installed " + repo.folderName() + " from its checkpoint");
  return true;
}

}  // namespace rivulet
