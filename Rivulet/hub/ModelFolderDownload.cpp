/*
 * Produces a repository's folder by the first way that works: the copy already there, a conversion
 * of public checkpoints, then the hub download. The folder checks are supplied by the caller, and
 * `isComplete` must be set before an unforced run, since calling an empty std::function throws. A
 * conversion that yields nothing usable is reported as false, not as an error, and that is what
 * lets the run go on to the hub. Errors of a run end in one handler that decides what the caller
 * sees.
 */
#include "Rivulet/hub/ModelFolderDownload.hpp"

#include <system_error>
#include <utility>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"

namespace rivulet {

ModelFolderDownload ModelFolderDownload::of(const ModelFamily& family, Repo repo,
                                            std::optional<std::string> variant) {
  // Members are initialised in the order written, so the texts read `variant` before it is moved
  // away. From here on only `fetch.variant` may be used.
  ModelFolderDownload fetch{
      .repo = repo, .texts = family.texts.withVariant(variant), .variant = std::move(variant)};
  if (family.variantIsPart && fetch.variant) fetch.checkpoints = PublicCheckpoint::of(repo, *fetch.variant);
  if (family.rethrow) fetch.rethrow = family.rethrow;
  return fetch;
}

std::filesystem::path ModelFolderDownload::root() const {
  return modelsRoot ? *modelsRoot : MLModelConfigurationUtils::defaultModelsDirectory();
}

std::filesystem::path ModelFolderDownload::folder() const { return root() / repo.folderName(); }

void ModelFolderDownload::log(const AppLogger& logger, const std::string& text,
                              const std::filesystem::path& folder) const {
  if (text.empty()) return;
  std::string line = text;
  constexpr std::string_view placeholder = "{folder}";
  // Only the first placeholder is filled in: "Ready at {folder}" becomes "Ready at /m/x".
  if (const auto at = line.find(placeholder); at != std::string::npos)
    line.replace(at, placeholder.size(), folder.string());
  logger.info(line);
}

bool ModelFolderDownload::convert(const ProgressHandler& progressHandler, const AppLogger& logger,
                                  std::stop_token stop) const {
  // There is no handler here as in run(), so errors leave as they were thrown, without passing
  // through `rethrow`.
  return convertInto(folder(), progressHandler, logger, stop);
}

bool ModelFolderDownload::convertInto(const std::filesystem::path& folder,
                                      const ProgressHandler& progressHandler, const AppLogger& logger,
                                      const std::stop_token& stop) const {
  // A list that is set but empty switches conversion off, while an unset one means all of the
  // repository's checkpoints.
  const std::vector<PublicCheckpoint> chosen = checkpoints ? *checkpoints : PublicCheckpoint::of(repo);
  if (chosen.empty()) return false;
  const FolderCheck& converted = isConverted ? isConverted : isComplete;
  if (converted(folder)) return true;
  if (!CheckpointInstaller::install(repo, chosen, conversionRoot ? *conversionRoot : root(),
                                    DownloadConfig::defaults(), progressHandler, stop))
    return false;
  // Must come before the second check, which may ask for files that only this step adds.
  if (afterConversion) afterConversion(folder, progressHandler, stop);
  if (!converted(folder)) return false;
  log(logger, texts.made, folder);
  return true;
}

std::filesystem::path ModelFolderDownload::run(bool force, const ProgressHandler& progressHandler,
                                               const AppLogger& logger, std::stop_token stop) const {
  try {
    const std::filesystem::path models = root();
    const std::filesystem::path target = models / repo.folderName();
    if (force) {
      std::error_code ignored;
      std::filesystem::remove_all(target, ignored);
    } else if (isComplete(target)) {
      log(logger, texts.present, target);
      return target;
    }
    // Made from the publisher's checkpoint where the family has one; the ready set otherwise.
    if (convertInto(target, progressHandler, logger, stop)) return target;
    log(logger, texts.downloading, target);
    ModelHub::download(repo, models, variant, {}, DownloadConfig::defaults(), progressHandler, std::nullopt,
                       stop);
    log(logger, texts.downloaded, target);
    return target;
  } catch (const std::exception& error) {
    fail(error, stop);
  }
}

void ModelFolderDownload::fail(const std::exception& error, const std::stop_token& stop) const {
  // A stop can surface as a transfer error, so it is replaced by a cancellation. An error that
  // already is a CancellationError is kept and takes the path below.
  if (stop.stop_requested() && !dynamic_cast<const CancellationError*>(&error)) {
    const CancellationError cancelled;
    if (rethrow) rethrow(cancelled);
    throw cancelled;
  }
  if (rethrow) rethrow(error);
  // Throws the handled exception on with its full type, where `throw error` would cut it down to
  // std::exception. It needs an active handler; without one the program terminates.
  throw;
}

}  // namespace rivulet
