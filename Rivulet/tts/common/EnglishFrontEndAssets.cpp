/*
 * Makes sure the English front end's files are on disk and hands out the models that read them.
 * The functions build on one folder, the kokoro repository's folder under the models root, so what
 * one of them fetches the others find. Both fetches look on disk first, go to the network only for
 * what is absent, and turn a failed fetch into a StyleTTS2Error. The models are kept for the life
 * of the process.
 */
#include "Rivulet/tts/common/EnglishFrontEndAssets.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/AssetDownloader.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/tts/common/G2PModel.hpp"
#include "Rivulet/tts/common/G2PModelError.hpp"
#include "Rivulet/tts/common/LexiconAssetCache.hpp"
#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/common/TtsCacheDirectory.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::EnglishFrontEndAssets {

namespace {

const AppLogger& englishFrontEndAssetsLogger() { return AppLogger::shared("StyleTTS2ResourceDownloader"); }

std::filesystem::path frontEndFolder(const std::optional<std::filesystem::path>& directory) {
  return modelsRoot(directory) / Repo(Repo::kokoro).folderName();
}

}  // namespace

std::filesystem::path modelsRoot(const std::optional<std::filesystem::path>& directory) {
  if (directory) return *directory;
  const auto root = TtsCacheDirectory::ensure() / platform::contract::synthesis::modelsFolder;
  // Only the default root is created here; a caller's folder is returned as given, existing or
  // not.
  if (!std::filesystem::exists(root)) std::filesystem::create_directories(root);
  return root;
}

std::filesystem::path ensureG2PAssets(const std::optional<std::filesystem::path>& directory,
                                      const ProgressHandler& progressHandler) {
  return ensureG2PAssets(directory, progressHandler, englishFrontEndAssetsLogger(),
                         "Downloading kokoro G2P CoreML assets (g2p-only variant) from HuggingFace…");
}

std::filesystem::path ensureG2PAssets(const std::optional<std::filesystem::path>& directory,
                                      const ProgressHandler& progressHandler, const AppLogger& logger,
                                      const std::string& downloadingLine) {
  const auto root = modelsRoot(directory);
  const auto folder = root / Repo(Repo::kokoro).folderName();
  std::vector<std::string> missing;
  // The error_code form of exists() does not throw, so a file whose state cannot be read counts as
  // missing and is fetched. The names are kept because the error text below lists them.
  for (const std::string& name : ModelNames::G2P::requiredModels())
    if (std::error_code error; !std::filesystem::exists(folder / name, error)) missing.push_back(name);
  if (missing.empty()) return folder;
  logger.info(downloadingLine);
  try {
    // The hub is given the root, while the check above looked in the repository's folder beneath
    // it.
    ModelHub::download(Repo::kokoro, root, std::string("g2p-only"), {}, DownloadConfig::defaults(),
                       progressHandler);
  } catch (const std::exception& error) {
    throw StyleTTS2Error::downloadFailed("kokoro G2P assets: " +
                                         g2pFilesUnavailable(folder, missing, error.what()));
  }
  return folder;
}

std::filesystem::path ensureLexiconCache(const std::optional<std::filesystem::path>& directory) {
  const auto folder = frontEndFolder(directory);
  // Outside the try, so a folder that cannot be created raises the file system's own error, not
  // downloadFailed.
  std::filesystem::create_directories(folder);
  const auto file = folder / LexiconAssetCache::fileName;
  // Presence alone decides: a file already there is used without asking the registry for its
  // address.
  if (std::filesystem::exists(file)) return folder;
  try {
    const auto url =
        ModelRegistry::resolveModel(Repo(Repo::kokoro).remotePath(), LexiconAssetCache::fileName);
    AssetDownloader::ensure({.description = LexiconAssetCache::fileName,
                             .remoteURL = url,
                             .destinationURL = file,
                             .skipIfExists = true,
                             .transferMode = AssetDownloader::DataMode{AssetDownloader::defaultDataWriter()}},
                            *ModelHub::session(), englishFrontEndAssetsLogger());
  } catch (const std::exception& error) {
    throw StyleTTS2Error::downloadFailed(std::string(LexiconAssetCache::fileName) + " is missing from " +
                                         folder.string() + " and could not be fetched from the model hub's " +
                                         Repo(Repo::kokoro).remotePath() + ": " + error.what());
  }
  return folder;
}

G2PModel& graphemeToPhonemeModel(const std::optional<std::filesystem::path>& directory) {
  if (!directory) return G2PModel::shared();
  static std::mutex lock;
  static std::map<std::filesystem::path, std::unique_ptr<G2PModel>> models;
  const auto folder = *directory / Repo(Repo::kokoro).folderName();
  // Held while the model is built too, so two threads asking for the same folder get one model.
  std::lock_guard guard(lock);
  // Indexing adds a null entry for a new folder. If building the model throws, the entry stays
  // null and the next call tries again. Entries are not removed, so the returned reference stays
  // valid. Paths compare as written, so two spellings of one folder give two models.
  auto& model = models[folder];
  if (!model) model = std::make_unique<G2PModel>(G2PModel::Options{.folder = folder});
  return *model;
}

}  // namespace rivulet::EnglishFrontEndAssets
