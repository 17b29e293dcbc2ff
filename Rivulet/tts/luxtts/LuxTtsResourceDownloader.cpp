/*
 * Describes the LuxTTS download to the shared folder fetcher and lets it do the work. ensureModels
 * supplies the rule for a complete folder, the root to store it under and a step to run after
 * conversion, then returns the folder that the fetch reports. The same completeness rule serves
 * the fetch and that later step, so both agree on what is missing.
 */
#include "Rivulet/tts/luxtts/LuxTtsResourceDownloader.hpp"

#include <utility>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/tts/common/TtsCacheDirectory.hpp"
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"
#include "Rivulet/tts/luxtts/LuxTtsFamily.hpp"

namespace rivulet::LuxTtsResourceDownloader {
namespace {

const AppLogger& luxTtsResourceDownloaderLogger() { return AppLogger::shared("LuxTtsResourceDownloader"); }

// A compiled model counts when its archive and description are there.
bool present(const std::filesystem::path& path) {
  // A compiled model is a folder, so its mere existence proves little: one holding model.json but
  // no model.pt still counts as missing.
  if (path.extension() == ".mlmodelc")
    return std::filesystem::exists(path / "model.pt") && std::filesystem::exists(path / "model.json");
  return std::filesystem::exists(path);
}

}  // namespace

std::filesystem::path defaultCacheRoot() {
  const std::filesystem::path root = TtsCacheDirectory::ensure() / "Models";
  std::filesystem::create_directories(root);
  return root;
}

std::filesystem::path ensureModels(const std::optional<std::filesystem::path>& directory,
                                   const std::string& variant, const ProgressHandler& progressHandler,
                                   std::stop_token stop) {
  // Captures the variant by value because copies of this lambda are stored in the fetch's
  // callbacks. One absent file makes the whole folder incomplete.
  const auto complete = [variant](const std::filesystem::path& folder) {
    for (const std::string& file : ModelNames::LuxTts::requiredFiles(variant))
      if (!present(folder / file)) return false;
    return true;
  };
  ModelFolderDownload fetch = ModelFolderDownload::of(LuxTtsFamily::family, Repo::luxtts, variant);
  fetch.isComplete = complete;
  fetch.modelsRoot = directory ? *directory : defaultCacheRoot();
  // The encoder and decoder are converted from the publisher's checkpoint; its vocoder is not, so the ready
  // set's vocoder folder joins them.
  fetch.afterConversion = [complete](const std::filesystem::path& folder, const ProgressHandler& progress,
                                     std::stop_token stop) {
    // Skips the download when the folder already has every required file, for example a vocoder
    // left from an earlier run.
    if (complete(folder)) return;
    ModelHub::downloadSubdirectory(
        Repo::luxtts, "vocoder", folder, DownloadConfig::defaults(), progress,
        [](const std::string&) { return false; }, std::nullopt, std::move(stop));
  };
  return fetch.run(false, progressHandler, luxTtsResourceDownloaderLogger(), std::move(stop));
}

}  // namespace rivulet::LuxTtsResourceDownloader
