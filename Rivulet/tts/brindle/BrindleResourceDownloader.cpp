/*
 * Resolves the folder of a variant's models under the models root and has the hub download the
 * repository when a required file is absent. A complete folder is returned early, without
 * contacting the hub.
 */
#include "Rivulet/tts/brindle/BrindleResourceDownloader.hpp"

#include <algorithm>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/tts/brindle/BrindleError.hpp"
#include "Rivulet/tts/common/EnglishFrontEndAssets.hpp"

namespace rivulet::BrindleResourceDownloader {

std::filesystem::path ensureModels(BrindleVariant variant,
                                   const std::optional<std::filesystem::path>& directory,
                                   const ProgressHandler& progressHandler) {
  const AppLogger& logger = AppLogger::shared("BrindleResourceDownloader");
  const auto root = EnglishFrontEndAssets::modelsRoot(directory);
  const auto repo = BrindleVariants::repo(variant);
  const auto folder = root / repo.folderName();
  const std::string name(BrindleVariants::rawValue(variant));
  const auto& required = ModelNames::Brindle::requiredModels();
  // Tests presence, not content, so a file that exists but cannot be loaded is not fetched again
  // here.
  if (std::all_of(required.begin(), required.end(),
                  [&](const std::string& file) { return std::filesystem::exists(folder / file); })) {
    logger.info("Brindle " + name + " models found in cache at " + folder.string());
    return folder;
  }
  logger.info("Downloading Brindle " + name + " CoreML models from HuggingFace…");
  // Only hub failures become downloadFailed; the root lookup and the file checks stand outside the
  // try, so their errors pass unchanged.
  try {
    // The hub receives the root, not the folder; the path returned below counts on it writing into
    // root / folderName().
    ModelHub::download(repo, root, std::nullopt, {}, DownloadConfig::defaults(), progressHandler);
  } catch (const std::exception& error) {
    throw BrindleError::downloadFailed(error.what());
  }
  return folder;
}

}  // namespace rivulet::BrindleResourceDownloader
