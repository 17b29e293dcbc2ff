#include "Rivulet/hub/CheckpointInstaller.hpp"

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

const AppLogger& installLogger() {
  static const AppLogger logger("CheckpointInstaller");
  return logger;
}

void report(const ProgressHandler& progress, double fraction, int completed) {
  if (progress) progress(DownloadProgress{fraction, DownloadPhase::downloading(completed, 1)});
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

// Folders the failed fetch made but wrote nothing into go; a partial checkpoint in them stays
// for the next attempt to resume.
void removeIfEmpty(const fs::path& folder) {
  std::error_code ignored;
  if (!fs::is_directory(folder, ignored)) return;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    if (entry.is_directory(ignored)) removeIfEmpty(entry.path());
  if (fs::is_empty(folder, ignored)) fs::remove(folder, ignored);
}

}  // namespace

fs::path CheckpointInstaller::checkpointPath(const PublicCheckpoint& checkpoint,
                                             const fs::path& modelsDirectory) {
  return modelsDirectory / kCheckpointFolder / checkpoint.file;
}

namespace {

// One checkpoint of a set, reporting within [from, to) of the whole install. False when the
// hub has no such checkpoint.
bool installOne(const PublicCheckpoint& checkpoint, const fs::path& modelsDirectory,
                const DownloadConfig& config, const ProgressHandler& progress, double from, double to,
                std::stop_token stop) {
  const fs::path path = CheckpointInstaller::checkpointPath(checkpoint, modelsDirectory);
  const fs::path folder = modelsDirectory / kCheckpointFolder;
  const double fetched = from + kDownloadShare * (to - from);
  installLogger().info("Fetching the checkpoint " + checkpoint.repository + "/" + checkpoint.file);
  report(progress, from, 0);
  // A single file, or the files of a folder checkpoint, each with an equal share of the fetch.
  std::vector<std::pair<std::string, fs::path>> files;
  if (checkpoint.folderFiles.empty()) files.emplace_back(checkpoint.file, path);
  for (const std::string& file : checkpoint.folderFiles) files.emplace_back(file, path / file);
  const double share = (fetched - from) / static_cast<double>(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const double start = from + share * static_cast<double>(i);
    try {
      const auto onBytes = [&](std::int64_t written, std::int64_t expected) {
        if (expected > 0)
          report(progress, start + share * std::min(1.0, static_cast<double>(written) / expected), 0);
      };
      FileDownloader::ensure(RemoteFile{files[i].first, -1}, checkpoint.repository, files[i].second, true,
                             config, std::nullopt, onBytes, stop);
    } catch (const DownloadError& error) {
      if (!isUnavailable(error)) {
        removeIfEmpty(folder);
        throw;
      }
      installLogger().info("The hub does not give the checkpoint " + checkpoint.repository + "/" +
                           files[i].first + " (" + error.what() + ")");
      removeQuietly(folder);
      return false;
    } catch (...) {
      removeIfEmpty(folder);
      throw;
    }
  }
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
    removeQuietly(folder);
    throw;
  }
  // Converted or not, the checkpoint has served: a failed conversion fetches it afresh.
  removeQuietly(folder);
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
  return install(repo, PublicCheckpoint::of(repo), modelsDirectory, config, progress, std::move(stop));
}

bool CheckpointInstaller::install(Repo repo, const std::vector<PublicCheckpoint>& checkpoints,
                                  const fs::path& modelsDirectory, const DownloadConfig& config,
                                  const ProgressHandler& progress, std::stop_token stop) {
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
