#include "Rivulet/tts/luxtts/LuxTtsResourceDownloader.hpp"

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/hub/DownloadConfig.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/tts/common/TtsCacheDirectory.hpp"
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"

namespace rivulet::LuxTtsResourceDownloader {
namespace {

const AppLogger& luxTtsResourceDownloaderLogger() { return AppLogger::shared("LuxTtsResourceDownloader"); }

// A compiled model counts when its archive and description are there.
bool present(const std::filesystem::path& path) {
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
                                   const std::string& variant, const ProgressHandler& progressHandler) {
  const std::filesystem::path base = directory ? *directory : defaultCacheRoot();
  const std::filesystem::path folder = base / Repo(Repo::luxtts).folderName();
  const auto complete = [&] {
    for (const std::string& file : ModelNames::LuxTts::requiredFiles(variant))
      if (!present(folder / file)) return false;
    return true;
  };
  if (complete()) {
    luxTtsResourceDownloaderLogger().info("LuxTTS assets found in cache at " + folder.string());
    return folder;
  }
  try {
    // The encoder and decoder converted from the publisher's checkpoint; its vocoder is not
    // converted, so the ready set's vocoder folder joins them.
    if (CheckpointInstaller::install(Repo::luxtts, base, DownloadConfig::defaults(), progressHandler)) {
      luxTtsResourceDownloaderLogger().info(
          "Made the LuxTTS encoder and decoder from the publisher's checkpoint");
      if (!complete())
        ModelHub::downloadSubdirectory(Repo::luxtts, "vocoder", folder, DownloadConfig::defaults(),
                                       progressHandler, [](const std::string&) { return false; });
      if (complete()) return folder;
    }
  } catch (const std::exception& error) {
    throw LuxTtsError::downloadFailed(error.what());
  }
  luxTtsResourceDownloaderLogger().info("Downloading LuxTTS model files (" + variant +
                                        "/) from the model hub\u2026");
  try {
    ModelHub::download(Repo::luxtts, base, variant, {}, DownloadConfig::defaults(), progressHandler);
  } catch (const std::exception& error) {
    throw LuxTtsError::downloadFailed(error.what());
  }
  return folder;
}

}  // namespace rivulet::LuxTtsResourceDownloader
