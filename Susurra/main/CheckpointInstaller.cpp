#include "Susurra/main/CheckpointInstaller.hpp"

#include <sys/wait.h>

#include <cstring>
#include <set>
#include <vector>

#include "Susurra/core/CheckpointError.hpp"
#include "Susurra/models/PublicCheckpoint.hpp"
#include "Tallow/core/Logging.hpp"
#include "Tallow/hub/HubApi.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/ConverterProcess.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/net/FileLock.hpp"

namespace susurra {
namespace {

namespace fs = std::filesystem;
using tallow::Logging;

// Fetching fills 0.0 to 0.8, converting 0.8 to 1.0.
constexpr double kDownloadShare = 0.8;
constexpr const char* kCheckpointFolder = ".checkpoints";
constexpr const char* kRevision = "main";
// Held while a checkpoint is fetched and converted: the application, --eval-transcribe and
// the package's programs may install into one models folder at once, and would otherwise
// write the same staged files.
constexpr const char* kInstallLock = ".install.lock";

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

std::set<std::string> entryNames(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.insert(it->path().filename().string());
  return names;
}

}  // namespace

fs::path CheckpointInstaller::stagingPath(const fs::path& modelsDirectory) {
  return modelsDirectory / kCheckpointFolder;
}

bool CheckpointInstaller::holdsSet(const fs::path& folder) {
  // The three compiled models a set holds.
  namespace contract = platform::contract;
  std::error_code error;
  for (const std::string_view stage :
       {contract::whisper::melStage, contract::whisper::encoderStage, contract::whisper::decoderStage})
    for (const std::string_view file :
         {contract::compiledModel::archive, contract::compiledModel::description})
      if (!fs::is_regular_file(folder / stage / file, error)) return false;
  return true;
}

fs::path CheckpointInstaller::install(const std::string& model, const fs::path& modelsDirectory,
                                      const std::function<void(const Progress&)>& progress,
                                      std::stop_token stop, const std::function<void()>& onServerSilent) {
  const auto checkpoint = PublicCheckpoint::of(model);
  if (!checkpoint) throw CheckpointError::noCheckpoint(model);
  // Fetching gigabytes that nothing can convert would only end in this error later.
  if (!platform::ConverterProcess::find())
    throw CheckpointError::converterMissing(model, platform::ConverterProcess::notFoundMessage());
  const auto downloading = [&](double fraction) {
    if (progress) progress({Progress::Phase::downloading, kDownloadShare * fraction, fraction});
  };
  const auto converting = [&](double fraction) {
    if (progress)
      progress({Progress::Phase::converting, kDownloadShare + (1.0 - kDownloadShare) * fraction, fraction});
  };
  const fs::path staging = stagingPath(modelsDirectory);
  const fs::path set = modelsDirectory / model;
  platform::files::createDirectories(modelsDirectory, 0755);
  const platform::FileLock installLock(modelsDirectory / kInstallLock, stop);
  // Another program installed the set while this one waited: it is whole, take it.
  if (installLock.waited() && holdsSet(set)) {
    converting(1.0);
    return set;
  }
  tallow::HubApi::Options options;
  options.downloadBase = staging;
  const tallow::HubApi hub(options);
  Logging::info("Fetching the checkpoint", checkpoint->repository);
  downloading(0.0);
  const fs::path folder = hub.snapshot(
      tallow::Repo{checkpoint->repository, tallow::RepoType::models}, kRevision, PublicCheckpoint::globs(),
      [&](const tallow::SnapshotProgress& update) {
        downloading(update.fractionCompleted());
        if (update.serverSilent() && onServerSilent) onServerSilent();
      },
      stop);
  converting(0.0);

  Logging::info("Converting", folder.string(), "into", modelsDirectory.string());
  const std::vector<std::string> arguments = platform::ConverterProcess::installArguments(
      folder, modelsDirectory,
      {std::string(platform::contract::converter::whisperPrecisionOption), checkpoint->precision});
  const std::set<std::string> before = entryNames(modelsDirectory);
  platform::ChildProcess::Result run;
  // The mirrored checkpoint stays until a conversion succeeds: one stopped or killed (most
  // often for lack of memory) converts again without fetching gigabytes again.
  try {
    run = platform::ConverterProcess::run(arguments, modelsDirectory, converting, stop);
  } catch (const platform::PosixError& error) {
    throw CheckpointError::conversionFailed(checkpoint->repository,
                                            "cannot start the converter " +
                                                platform::ConverterProcess::command().string() + ": " +
                                                std::strerror(error.code()));
  }
  if (!run.succeeded()) {
    const std::string message = platform::ConverterProcess::message(run, checkpoint->conversionPeakGigabytes);
    Logging::error("Conversion of", checkpoint->repository, "failed:", message);
    // A converter that ended by itself judged the files: the next attempt fetches them afresh.
    if (WIFEXITED(run.status)) removeQuietly(staging);
    throw CheckpointError::conversionFailed(checkpoint->repository, message);
  }
  removeQuietly(staging);
  if (!holdsSet(set)) {
    // The hub's folder held another model: the set the converter made for it was not asked for.
    const std::string converted(platform::contract::converter::convertedPrefix);
    const std::string line = run.lastLine();
    if (line.rfind(converted, 0) == 0) {
      const fs::path other = fs::path(line.substr(converted.size())).lexically_normal();
      std::error_code error;
      if (fs::equivalent(other.parent_path(), modelsDirectory, error) &&
          !before.contains(other.filename().string()))
        removeQuietly(other);
    }
    throw CheckpointError::conversionFailed(
        checkpoint->repository, "the checkpoint holds another model than " + model + " (" + line + ")");
  }
  converting(1.0);
  Logging::info("Installed", model, "from its checkpoint");
  return set;
}

}  // namespace susurra
