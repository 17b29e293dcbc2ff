/*
 * Describes a single bundle as a folder download, with its completeness test and the release's
 * checkpoint, and hands the work, progress reports and stop token to that description's convert
 * step.
 */
#include "Rivulet/diarization/sortformer/detail/SortformerCheckpoint.hpp"

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"

namespace rivulet::detail {

void installFromCheckpoint(std::string_view release, const std::string& bundle,
                           const std::filesystem::path& modelsDirectory,
                           const ProgressHandler& progressHandler, const std::stop_token& stop) {
  const Repo repo = Repo::sortformer;
  const ModelFolderDownload fetch{
      .repo = repo,
      .texts = {.made = "Made " + bundle + " from the public checkpoint of release " + std::string(release)},
      .isComplete =
          [&bundle](const std::filesystem::path& folder) {
            // Asks about this bundle alone, so other models absent from the folder don't matter.
            // The reference to bundle holds because fetch is local to this call.
            return ModelCache::missingModels(folder, {bundle}).empty();
          },
      .modelsRoot = modelsDirectory,
      .checkpoints = PublicCheckpoint::of(repo, release)};
  fetch.convert(progressHandler, AppLogger::shared("SortformerCheckpoint"), stop);
}

}  // namespace rivulet::detail
