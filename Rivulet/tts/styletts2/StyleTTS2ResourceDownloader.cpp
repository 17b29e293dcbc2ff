/*
 * Decides what is absent from the models root and describes each fetch to ModelFolderDownload,
 * which carries it out. The default models are fetched as one set, whereas a bucket is fetched on
 * its own into the repository folder that is already there. The front end's files are left to
 * EnglishFrontEndAssets.
 */
#include "Rivulet/tts/styletts2/StyleTTS2ResourceDownloader.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/tts/common/EnglishFrontEndAssets.hpp"
#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2Family.hpp"

namespace rivulet::StyleTTS2ResourceDownloader {

namespace {

const AppLogger& styleTTS2ResourceDownloaderLogger() {
  return AppLogger::shared("StyleTTS2ResourceDownloader");
}

}  // namespace

std::filesystem::path ensureDefaultModels(const std::optional<std::filesystem::path>& directory,
                                          const ProgressHandler& progressHandler, std::stop_token stop) {
  ModelFolderDownload fetch = ModelFolderDownload::of(StyleTTS2Family::family, Repo::styletts2);
  // The folder counts as complete only when every required name exists in it; one absent name is
  // enough to make it incomplete. Existence is all that is tested, not the contents.
  fetch.isComplete = [](const std::filesystem::path& folder) {
    const auto& required = ModelNames::StyleTTS2::requiredModels();
    return std::all_of(required.begin(), required.end(),
                       [&](const std::string& name) { return std::filesystem::exists(folder / name); });
  };
  fetch.modelsRoot = EnglishFrontEndAssets::modelsRoot(directory);
  return fetch.run(false, progressHandler, styleTTS2ResourceDownloaderLogger(), std::move(stop));
}

// Returns without a download when all the bucket's files exist, so repeated calls cost only the
// existence checks. An unknown size is recognised by its empty file list, before the disk is
// looked at.
void ensureBucket(int tokens, const std::filesystem::path& repoDirectory, std::stop_token stop) {
  const auto files = ModelNames::StyleTTS2::bucketModels(tokens);
  if (files.empty()) throw StyleTTS2Error::noBucketAvailable(tokens);
  const auto missing = std::count_if(files.begin(), files.end(), [&](const std::string& name) {
    return !std::filesystem::exists(repoDirectory / name);
  });
  if (missing == 0) return;
  const std::string bucket = "bucket T=" + std::to_string(tokens);
  // For 128 tokens with one file absent, the text reads "Fetching StyleTTS2 bucket T=128 (1
  // bundles)" and the variant is "t128". The completeness test answers false because the count
  // above has already shown that something is missing. `repoDirectory` must not end in a
  // separator, or parent_path would return the repository folder itself. The rethrow handler holds
  // `bucket` by reference, so this object must not outlive the function.
  const ModelFolderDownload fetch{
      .repo = Repo::styletts2,
      .texts = {.downloading = "Fetching StyleTTS2 " + bucket + " (" + std::to_string(missing) + " bundles)"},
      .isComplete = [](const std::filesystem::path&) { return false; },
      .variant = "t" + std::to_string(tokens),
      // The repository folder sits one level below the models root.
      .modelsRoot = repoDirectory.parent_path(),
      // The default models' conversion made the buckets too; what is missing comes from the hub.
      .checkpoints = std::vector<PublicCheckpoint>{},
      .rethrow =
          [&bucket](const std::exception& error) {
            // Puts the bucket in front of the cause, so the caller sees which size failed.
            throw StyleTTS2Error::downloadFailed(bucket + " — " + error.what());
          }};
  fetch.run(false, {}, styleTTS2ResourceDownloaderLogger(), std::move(stop));
}

std::filesystem::path ensureG2PAssets(const std::optional<std::filesystem::path>& directory,
                                      const ProgressHandler& progressHandler) {
  return EnglishFrontEndAssets::ensureG2PAssets(directory, progressHandler);
}

std::filesystem::path ensureLexiconCache(const std::optional<std::filesystem::path>& directory) {
  return EnglishFrontEndAssets::ensureLexiconCache(directory);
}

}  // namespace rivulet::StyleTTS2ResourceDownloader
