#include "Rivulet/hub/ModelFolderDownload.hpp"

#include <optional>
#include <system_error>
#include <utility>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"

namespace rivulet {

std::filesystem::path ModelFolderDownload::run(bool force, const ProgressHandler& progressHandler,
                                               const AppLogger& logger, std::stop_token stop) const {
  const std::filesystem::path root = MLModelConfigurationUtils::defaultModelsDirectory();
  const std::filesystem::path folder = root / repo.folderName();
  if (force) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  } else if (isComplete(folder)) {
    logger.info(displayName + " models already present at: " + folder.string());
    return folder;
  }
  // Made from the publisher's checkpoint where the family has one; the ready set otherwise.
  if (CheckpointInstaller::install(repo, root, DownloadConfig::defaults(), progressHandler, stop) &&
      isComplete(folder)) {
    logger.info("Made " + displayName + " models from their public checkpoint at: " + folder.string());
    return folder;
  }
  logger.info("Downloading " + displayName + " models from HuggingFace...");
  ModelHub::download(repo, root, variant, {}, DownloadConfig::defaults(), progressHandler, std::nullopt,
                     std::move(stop));
  if (logsDownloaded) logger.info("Successfully downloaded " + displayName + " models");
  return folder;
}

}  // namespace rivulet
