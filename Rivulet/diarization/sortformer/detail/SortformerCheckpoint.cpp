#include "Rivulet/diarization/sortformer/detail/SortformerCheckpoint.hpp"

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"

namespace rivulet::detail {

void installFromCheckpoint(std::string_view release, const std::string& bundle,
                           const std::filesystem::path& modelsDirectory,
                           const ProgressHandler& progressHandler, const std::stop_token& stop) {
  const Repo repo = Repo::sortformer;
  if (ModelCache::missingModels(modelsDirectory / repo.folderName(), {bundle}).empty()) return;
  if (CheckpointInstaller::install(repo, PublicCheckpoint::of(repo, release), modelsDirectory,
                                   DownloadConfig::defaults(), progressHandler, stop)) {
    AppLogger::shared("SortformerCheckpoint")
        .info("Made " + bundle + " from the public checkpoint of release " + std::string(release));
  }
}

}  // namespace rivulet::detail
