/*
 * Finds the Supertonic-3 files below a cache base and downloads what is missing. The model set is
 * judged by complete(), which asks filePresent() about each required file, and that same test is
 * handed to the folder download as its condition for being done. Voice styles take a separate
 * path: a single file is looked up, fetched if absent and then parsed.
 */
#include "Rivulet/tts/supertonic/Supertonic3ResourceDownloader.hpp"

#include <utility>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/tts/common/TtsCacheDirectory.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Family.hpp"

namespace rivulet::Supertonic3ResourceDownloader {
namespace {

const AppLogger& supertonic3ResourceDownloaderLogger() {
  return AppLogger::shared("Supertonic3ResourceDownloader");
}

// The default root is created only when no directory is given; a caller's own directory is passed
// on untouched.
std::filesystem::path cacheBase(const std::optional<std::filesystem::path>& directory) {
  return directory ? *directory : defaultCacheRoot();
}

std::filesystem::path repositoryFolder(const std::filesystem::path& base) {
  return base / Repo(Repo::supertonic3).folderName();
}

}  // namespace

// The variant decides which files are required, so a folder that is complete for one variant can
// be incomplete for another.
bool complete(const std::filesystem::path& folder, const std::optional<std::string>& veVariant) {
  for (const std::string& file : ModelNames::Supertonic3::requiredFiles(veVariant))
    if (!filePresent(folder, file)) return false;
  return true;
}

std::filesystem::path defaultCacheRoot() {
  const std::filesystem::path root = TtsCacheDirectory::ensure() / "Models";
  std::filesystem::create_directories(root);
  return root;
}

// A compiled model is a folder, and its mere existence proves little after an interrupted
// download. It counts only with both model.pt and model.json inside; other paths need only exist.
bool filePresent(const std::filesystem::path& folder, const std::string& relativePath) {
  const std::filesystem::path path = folder / relativePath;
  if (path.extension() == ".mlmodelc")
    return std::filesystem::exists(path / "model.pt") && std::filesystem::exists(path / "model.json");
  return std::filesystem::exists(path);
}

std::filesystem::path ensureModels(const std::optional<std::filesystem::path>& directory,
                                   const std::optional<std::string>& veVariant,
                                   const ProgressHandler& progressHandler, std::stop_token stop) {
  // Converted from the publisher's release where the hub gives it; the ready set otherwise.
  ModelFolderDownload fetch =
      ModelFolderDownload::of(Supertonic3Family::family, Repo::supertonic3, veVariant);
  // The variant is captured by value, so the test carries its own copy. modelsRoot is the cache
  // base, not the repository folder, which run() returns.
  fetch.isComplete = [veVariant](const std::filesystem::path& folder) { return complete(folder, veVariant); };
  fetch.modelsRoot = cacheBase(directory);
  return fetch.run(false, progressHandler, supertonic3ResourceDownloaderLogger(), std::move(stop));
}

std::filesystem::path downloadVoiceStyle(Supertonic3Voice voice,
                                         const std::optional<std::filesystem::path>& directory,
                                         const ProgressHandler& progressHandler) {
  const std::filesystem::path folder = repositoryFolder(cacheBase(directory));
  const std::string name(rawValue(voice));
  const std::string relative = fileName(voice);
  const std::filesystem::path file = folder / relative;
  // A cached voice is returned on existence alone, without a look at its content; a malformed file
  // shows up only when it is parsed.
  if (std::filesystem::exists(file)) {
    supertonic3ResourceDownloaderLogger().info("Supertonic-3 voice " + name + " found in cache");
    return file;
  }
  supertonic3ResourceDownloaderLogger().info("Downloading Supertonic-3 voice " + name +
                                             " from the model hub\u2026");
  try {
    ModelHub::downloadSubdirectory(Repo::supertonic3, "voice_styles", folder, DownloadConfig::defaults(),
                                   progressHandler,
                                   [relative](const std::string& path) { return path != relative; });
  } catch (const std::exception& error) {
    throw Supertonic3Error::downloadFailed("voice " + name + ": " + error.what());
  }
  // The download can end without an error and still not deliver this voice, for instance when no
  // path matched. Checking again ensures that a returned path existed at this point.
  if (!std::filesystem::exists(file))
    throw Supertonic3Error::downloadFailed("voice " + name + " missing after download");
  return file;
}

// Download failures arrive as downloadFailed, while errors from parsing the style pass through as
// load() throws them.
Supertonic3VoiceStyle loadVoiceStyle(Supertonic3Voice voice,
                                     const std::optional<std::filesystem::path>& directory,
                                     const ProgressHandler& progressHandler) {
  return Supertonic3VoiceStyle::load(downloadVoiceStyle(voice, directory, progressHandler));
}

}  // namespace rivulet::Supertonic3ResourceDownloader
